// The backup store's file-system services on real folders.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/app_data_win32.h"
#include "common/file_system_win32.h"
#include "maintenance/backup_store.h"
#include "maintenance/backup_store_win32.h"
#include "wintest_util.h"

namespace {

// The slash test below spells this folder out again as a literal with forward slashes, so a new
// name here has to be changed there as well.
const fs::path kRoot = L"C:\\tovrin-store-test";

struct StoreTest : testing::Test {
    void SetUp() override {
        // A run that was broken off never reached TearDown, so leftovers are cleared before the
        // empty root is made.
        remove_tree(kRoot);
        fs::create_directories(kRoot);
    }
    void TearDown() override { remove_tree(kRoot); }
};

std::u16string u(const fs::path& p) { return from_wide(p.wstring()); }

}  // namespace

TEST(AppData, IsTovrinBelowRoamingAndNotCreated) {
    EXPECT_EQ(app_data_dir(), from_wide(roaming()) + u"\\Tovrin");
    EXPECT_EQ(roaming_app_data(), from_wide(roaming()));
}

TEST(BackupStoreWin, ListsOnlyVersionFolders) {
    const fs::path corel = fs::path(roaming()) / L"Corel";
    // The listing looks below the roaming folder, not below kRoot, so the Corel folder there is
    // deleted with all it holds, here and again at the end.
    remove_tree(corel);
    EXPECT_TRUE(list_coreldraw_versions().empty());
    fs::create_directories(corel / L"CorelDRAW Graphics Suite 2024");
    // This and the next entries are near misses: a matching name with a tail, another product, and
    // below them a plain file whose name would fit. X7 shows that a version need not be a year.
    fs::create_directories(corel / L"CorelDRAW Graphics Suite 2024_old");
    fs::create_directories(corel / L"CorelDRAW Graphics Suite X7");
    fs::create_directories(corel / L"Corel PHOTO-PAINT 2024");
    write_bytes(corel / L"CorelDRAW Graphics Suite 2025", 10);
    std::vector<std::u16string> versions = list_coreldraw_versions();
    // Folder enumeration promises no order, so the names are sorted before they are compared.
    std::sort(versions.begin(), versions.end());
    EXPECT_EQ(versions, (std::vector<std::u16string>{u"CorelDRAW Graphics Suite 2024", u"CorelDRAW Graphics Suite X7"}));
    remove_tree(corel);
}

TEST_F(StoreTest, EnsureDirectoryCreatesMissingParents) {
    fs::create_directories(kRoot / L"a");
    EXPECT_TRUE(ensure_directory(u(kRoot / L"a\\b\\c")));
    EXPECT_TRUE(fs::is_directory(kRoot / L"a\\b\\c"));
    EXPECT_TRUE(ensure_directory(u(kRoot / L"a\\b\\c")));   // already there
    EXPECT_TRUE(ensure_directory(u"C:/tovrin-store-test/fwd/slashes"));
    EXPECT_TRUE(fs::is_directory(kRoot / L"fwd\\slashes"));
    EXPECT_FALSE(ensure_directory(u""));
    write_bytes(kRoot / L"file", 3);
    // A plain file in the middle of the path cannot become a folder, so the call has to fail
    // instead of reporting the part that exists.
    EXPECT_FALSE(ensure_directory(u(kRoot / L"file\\sub")));
}

TEST_F(StoreTest, MoveToPathClassifiesFailures) {
    write_bytes(kRoot / L"src\\inner\\f.bin", 5);
    std::u16string error = u"stale";
    ASSERT_TRUE(move_to_path(u(kRoot / L"src"), u(kRoot / L"deep\\er\\dst"), error));
    EXPECT_EQ(read_bytes(kRoot / L"deep\\er\\dst\\inner\\f.bin"), "xxxxx");
    EXPECT_FALSE(fs::exists(kRoot / L"src"));

    {   // In use: the error text is left empty for the caller's own wording.
        HeldFolder held(kRoot / L"deep\\er\\dst");
        ASSERT_NE(held.h, INVALID_HANDLE_VALUE);
        // Seeded with text so that the empty string expected below proves the failing call cleared
        // it.
        error = u"stale";
        EXPECT_FALSE(move_to_path(u(kRoot / L"deep\\er\\dst"), u(kRoot / L"moved"), error));
        EXPECT_EQ(error, u"");
        EXPECT_TRUE(fs::exists(kRoot / L"deep\\er\\dst\\inner\\f.bin"));
    }
    // An existing target is never replaced.
    fs::create_directories(kRoot / L"taken");
    // The handle was released with the block above, so only the existing target can stop this
    // move. Windows reports 183 for that, and 2 for the missing source further down.
    EXPECT_FALSE(move_to_path(u(kRoot / L"deep\\er\\dst"), u(kRoot / L"taken"), error));
    EXPECT_EQ(error, u"Move failed code=183");
    EXPECT_TRUE(fs::exists(kRoot / L"deep\\er\\dst\\inner\\f.bin"));
    EXPECT_FALSE(move_to_path(u(kRoot / L"missing"), u(kRoot / L"elsewhere"), error));
    EXPECT_EQ(error, u"Move failed code=2");
    write_bytes(kRoot / L"file", 3);
    // The target's parent would lie below a plain file, so it fails before any move and carries
    // its own text without a code.
    EXPECT_FALSE(move_to_path(u(kRoot / L"deep"), u(kRoot / L"file\\sub\\x"), error));
    EXPECT_EQ(error, u"Failed to create backup parent directory");
}

TEST_F(StoreTest, DirectorySizeCountsLogicalBytes) {
    fs::create_directories(kRoot / L"empty");
    EXPECT_EQ(directory_size(u(kRoot / L"empty")), 0u);
    write_bytes(kRoot / L"sized\\a.bin", 1000);
    write_bytes(kRoot / L"sized\\sub\\b.bin", 24);
    fs::create_directories(kRoot / L"sized\\sub\\emptier");
    // 1000 + 24 bytes from two levels; the empty subfolder adds nothing. A missing folder also
    // gives 0, so the result cannot tell missing from empty.
    EXPECT_EQ(directory_size(u(kRoot / L"sized")), 1024u);
    EXPECT_EQ(directory_size(u(kRoot / L"nowhere")), 0u);
}

TEST_F(StoreTest, ManifestFileRoundTrip) {
    // The blank entry in the middle must survive, because a reader that dropped it would shift the
    // lines after it.
    const std::vector<std::u16string> lines = {u"C:\\a\\Temp", u"", u"C:\\\u00e9\\b"};
    ASSERT_TRUE(write_manifest_file(u(kRoot / L"manifest.txt"), lines));
    // The literal is split after the byte order mark because the C that follows is a hex digit and
    // would be read as part of the escape.
    EXPECT_EQ(read_bytes(kRoot / L"manifest.txt"), "\xEF\xBB\xBF" "C:\\a\\Temp\r\n\r\nC:\\\xC3\xA9\\b\r\n");
    std::vector<std::u16string> back;
    ASSERT_TRUE(read_manifest_file(u(kRoot / L"manifest.txt"), back));
    EXPECT_EQ(back, lines);
    // What the C runtime's UTF-8 text mode writes reads back the same.
    FILE* f = _wfopen((kRoot / L"crt.txt").c_str(), L"w, ccs=UTF-8");
    ASSERT_NE(f, nullptr);
    // The stream's text mode turns each \n into \r\n and puts the byte order mark first, which is
    // what the byte comparison below relies on.
    fwprintf(f, L"%ls\n", L"C:\\a\\Temp");
    fwprintf(f, L"%ls\n", L"");
    fwprintf(f, L"%ls\n", L"C:\\\u00e9\\b");
    fclose(f);
    EXPECT_EQ(read_bytes(kRoot / L"crt.txt"), read_bytes(kRoot / L"manifest.txt"));
    EXPECT_FALSE(read_manifest_file(u(kRoot / L"none.txt"), back));
}
