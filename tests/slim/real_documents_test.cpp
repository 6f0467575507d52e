// Real CorelDRAW documents from TOVRIN_REAL_CDR_DIR (skipped when unset): every entry reads
// back with its declared CRC, slimming a copy verifies, keeps every entry's records and never
// makes it larger, an independent reader (cdr2raw of libcdr, where installed) draws the same
// before and after, and the original is never changed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "slim/cdr_analysis.h"
#include "slim/crc32.h"
#include "slim/slim_document.h"
#include "slim/zip_archive.h"
#include "slim_test_util.h"

namespace fs = std::filesystem;

namespace {

// What cdr2raw prints for a document (its drawing calls), or empty when it is not installed.
std::string drawing_of(const std::string& path) {
    static const bool installed = std::system("command -v cdr2raw >/dev/null 2>&1") == 0;
    if (!installed) return {};
    std::string out;
    if (FILE* p = ::popen(("cdr2raw '" + path + "' 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

}  // namespace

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
        // The fixtures are read-only, and slimming refuses read-only documents.
        fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
        const SlimResult r = slim_cdr_file(u16(copy), SlimOptions{});
        if (a.legacy) {
            ++legacy;
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.error, u"Legacy format file (a bare RIFF file of CorelDRAW X3 or earlier): not supported yet. Re-save as X6+ in CDR first");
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
        EXPECT_LE(slimmed.size(), original.size());
        EXPECT_EQ(drawing_of(copy), drawing_of(item.path().string()));
        if (!r.already_clean && !r.no_gain) {
            EXPECT_TRUE(verify_repacked_archive(slimmed).ok);
            EXPECT_EQ(read_file(std::string(r.backup_path.begin(), r.backup_path.end())), original);
            ZipArchive after;
            ASSERT_TRUE(after.open(slimmed).ok);
            for (const ZipEntry& e : after.entries) {
                const Bytes content = after.read_entry(e.name);
                EXPECT_EQ(crc32(content.data(), content.size()), e.crc) << std::string(e.raw_name);
                const ZipEntry* old = zip.find_live(e.name);
                ASSERT_NE(old, nullptr);
                EXPECT_EQ(e.flags, old->flags) << std::string(e.raw_name);
                EXPECT_EQ(e.extra, old->extra) << std::string(e.raw_name);
                EXPECT_EQ(e.local_extra, old->local_extra) << std::string(e.raw_name);
                EXPECT_EQ(e.version_made_by, old->version_made_by) << std::string(e.raw_name);
                EXPECT_EQ(e.external_attributes, old->external_attributes) << std::string(e.raw_name);
            }
            const CdrAnalysis again = analyze_cdr_file(u16(copy));
            // Views inside compressed sections stay (and are counted); all others are gone.
            EXPECT_EQ(again.previews + again.views - again.views_in_sections, 0u);
            EXPECT_EQ(again.views_in_sections, a.views_in_sections);
            // Colour definitions outside the <colors> list stay (some palettes keep them in
            // <colorspaces>); they are no styles, so none is counted any more.
            EXPECT_EQ(again.color_styles, 0u);
        }
        EXPECT_EQ(read_file(item.path().string()), original);
    }
    EXPECT_GT(zips, 0);
    // The X5 document keeps its 560 saved views in compressed sections: counted there.
    const fs::path x5 = fs::path(dir) / "04_saniainf_colorbar_test2.cdr";
    if (fs::exists(x5)) {
        const CdrAnalysis a = analyze_cdr_file(u16(x5.string()));
        EXPECT_EQ(a.views, 560u);
        EXPECT_EQ(a.views_in_sections, 560u);
    }
    std::printf("real documents: %d ZIP, %d legacy\n", zips, legacy);
}
