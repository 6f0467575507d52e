// Real CorelDRAW documents from TOVRIN_REAL_CDR_DIR (skipped when unset): every entry reads
// back with its declared CRC, slimming a copy verifies, the original is never changed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "slim/cdr_analysis.h"
#include "slim/crc32.h"
#include "slim/slim_document.h"
#include "slim/zip_archive.h"
#include "slim_test_util.h"

namespace fs = std::filesystem;

TEST(RealDocuments, AnalyseAndSlimCopies) {
    const char* dir = std::getenv("TOVRIN_REAL_CDR_DIR");
    if (dir == nullptr || *dir == 0 || !fs::is_directory(dir)) GTEST_SKIP() << "TOVRIN_REAL_CDR_DIR not set";
    TempDir work;
    int zips = 0, legacy = 0;
    for (const auto& item : fs::directory_iterator(dir)) {
        if (item.path().extension() != ".cdr") continue;
        SCOPED_TRACE(item.path().filename().string());
        const Bytes original = read_file(item.path().string());
        const CdrAnalysis a = analyze_cdr_file(u16(item.path().string()));
        ASSERT_TRUE(a.ok);
        const std::string copy = work.file(item.path().filename().string());
        fs::copy_file(item.path(), copy);
        const SlimResult r = slim_cdr_file(u16(copy), SlimOptions{});
        if (a.legacy) {
            ++legacy;
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.error, u"Legacy format file (riffData, X5 and earlier): not supported yet. Re-save as X6+ in CDR first");
            EXPECT_EQ(read_file(copy), original);
            continue;
        }
        ++zips;
        ZipArchive zip;
        ASSERT_TRUE(zip.open(original).ok);
        for (const ZipEntry& e : zip.entries) {
            const Bytes content = zip.read_entry(e.name);
            EXPECT_EQ(content.size(), e.uncompressed_size) << std::string(e.raw_name);
            EXPECT_EQ(crc32(content.data(), content.size()), e.crc) << std::string(e.raw_name);
        }
        ASSERT_TRUE(r.ok) << std::string(r.error.begin(), r.error.end());
        const Bytes slimmed = read_file(copy);
        if (!r.already_clean) {
            EXPECT_TRUE(verify_repacked_archive(slimmed).ok);
            EXPECT_EQ(read_file(std::string(r.backup_path.begin(), r.backup_path.end())), original);
            ZipArchive after;
            ASSERT_TRUE(after.open(slimmed).ok);
            for (const ZipEntry& e : after.entries) {
                const Bytes content = after.read_entry(e.name);
                EXPECT_EQ(crc32(content.data(), content.size()), e.crc) << std::string(e.raw_name);
            }
            const CdrAnalysis again = analyze_cdr_file(u16(copy));
            // Views inside compressed sections stay (and are counted); all others are gone.
            EXPECT_EQ(again.previews + again.views - again.views_in_sections, 0u);
            EXPECT_EQ(again.views_in_sections, a.views_in_sections);
            // Colour definitions outside the <colors> list stay (some palettes keep them in
            // <colorspaces>), so the count may not drop to 0.
            EXPECT_LE(again.color_styles, a.color_styles);
        }
        EXPECT_EQ(read_file(item.path().string()), original);
    }
    EXPECT_GT(zips, 0);
    std::printf("real documents: %d ZIP, %d legacy\n", zips, legacy);
}
