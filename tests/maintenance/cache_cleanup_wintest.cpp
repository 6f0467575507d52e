// Cleanup and restore on real folders below %APPDATA%: two versions, a folder in use, the
// manifest on disk, the report lines, and putting everything back.
#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "common/ask_win32.h"
#include "maintenance/cache_cleanup_win32.h"
#include "report/action_progress.h"
#include "target/instances.h"
#include "wintest_util.h"

namespace {

const fs::path kCorel = fs::path(roaming()) / L"Corel";
const fs::path kBackup = fs::path(roaming()) / L"Tovrin\\backup";
const fs::path k2024 = kCorel / L"CorelDRAW Graphics Suite 2024";
const fs::path kX7 = kCorel / L"CorelDRAW Graphics Suite X7";

struct CleanupTest : testing::Test {
    void SetUp() override {
        remove_tree(kCorel);
        remove_tree(kBackup);
        start_answering();
        instance_list().clear();
    }
    void TearDown() override {
        stop_answering();
        instance_list().clear();
        remove_tree(kCorel);
        remove_tree(kBackup);
    }
};

// Run folders of one version tag, newest first.
std::vector<fs::path> runs_of(std::wstring_view tag) {
    std::vector<fs::path> runs;
    const std::wregex name(L"\\d{8}_\\d{6}_" + std::wstring(tag));
    if (fs::exists(kBackup))
        for (const auto& e : fs::directory_iterator(kBackup))
            if (e.is_directory() && std::regex_match(e.path().filename().wstring(), name)) runs.push_back(e.path());
    std::sort(runs.rbegin(), runs.rend());
    return runs;
}

std::string manifest_for(const fs::path& version) {
    std::string expected = "\xEF\xBB\xBF";
    for (const char* rel : {"\\Crashpad\\reports", "\\Crashpad\\pending", "\\Temp", "\\Workspace\\Temp",
                            "\\Data\\ThumbnailCache", "\\Draw\\PreviewCache", "\\Draw\\ExtensionsUnpacked"})
        expected += version.string() + rel + "\r\n";
    return expected;
}

std::u16string u(const fs::path& p) { return from_wide(p.wstring()); }

}  // namespace

TEST_F(CleanupTest, NothingInstalledAndNoBackup) {
    run_cache_cleanup_action();
    EXPECT_EQ(take_report(), (std::vector<std::u16string>{u"[Cleanup] No installed CDR version found."}));
    run_restore_action();
    EXPECT_EQ(take_report(), (std::vector<std::u16string>{u"[Restore] No backup available."}));
    EXPECT_TRUE(asked().empty());
}

TEST_F(CleanupTest, EmptyVersionStillGetsARunWithSevenLineManifest) {
    fs::create_directories(k2024);
    run_cache_cleanup_action();
    EXPECT_EQ(take_report(), (std::vector<std::u16string>{
                                 u"[Cleanup] Found 1 CDR version(s), cleaning...",
                                 u"[Cleanup] Nothing to clean (caches empty, or CDR is holding them)."}));
    const auto runs = runs_of(L"2024");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(read_bytes(runs[0] / L"manifest.txt"), manifest_for(k2024));
    // Nothing was moved, so there is nothing to put back.
    run_restore_action();
    EXPECT_EQ(take_report(),
              (std::vector<std::u16string>{u"[Restore] Nothing to restore (target folders may already exist again)"}));
}

TEST_F(CleanupTest, TwoVersionsOneFolderInUseThenRestore) {
    write_bytes(k2024 / L"Crashpad\\reports\\r1.dmp", 1000);
    write_bytes(k2024 / L"Temp\\t.tmp", 1000);
    write_bytes(k2024 / L"Temp\\sub\\u.tmp", 24);
    write_bytes(k2024 / L"Draw\\PreviewCache\\p.bin", 4096);
    write_bytes(kX7 / L"Data\\ThumbnailCache\\th.db", 3072);
    write_bytes(kX7 / L"Draw\\ExtensionsUnpacked\\plug\\x.dll", 100);

    {
        HeldFolder held(k2024 / L"Draw\\PreviewCache");
        ASSERT_NE(held.h, INVALID_HANDLE_VALUE);
        run_cache_cleanup_action();
    }
    const std::vector<std::u16string> block2024 = {
        u"  [CorelDRAW Graphics Suite 2024] moved 2 item(s), freed ~1 KB",
        u"      Skipped Preview cache (X6-2024): in use - close CDR first"};
    const std::vector<std::u16string> blockX7 = {u"  [CorelDRAW Graphics Suite X7] moved 2 item(s), freed ~3 KB"};
    std::vector<std::u16string> report = take_report();
    ASSERT_EQ(report.size(), 5u);
    EXPECT_EQ(report[0], u"[Cleanup] Found 2 CDR version(s), cleaning...");
    // The versions come in enumeration order.
    std::vector<std::u16string> middle(report.begin() + 1, report.end() - 1);
    std::vector<std::u16string> a = block2024, b = blockX7;
    a.insert(a.end(), blockX7.begin(), blockX7.end());
    b.insert(b.end(), block2024.begin(), block2024.end());
    EXPECT_TRUE(middle == a || middle == b);
    // 2,024 + 3,172 bytes.
    EXPECT_EQ(report[4],
              u"[Cleanup] Done, freed ~5 KB total. Backups in %APPDATA%\\Tovrin\\backup - use 'Restore' to roll back.");

    const auto runs2024 = runs_of(L"2024"), runsX7 = runs_of(L"X7");
    ASSERT_EQ(runs2024.size(), 1u);
    ASSERT_EQ(runsX7.size(), 1u);
    EXPECT_EQ(read_bytes(runs2024[0] / L"manifest.txt"), manifest_for(k2024));
    EXPECT_EQ(read_bytes(runsX7[0] / L"manifest.txt"), manifest_for(kX7));
    EXPECT_EQ(read_bytes(runs2024[0] / L"0\\r1.dmp").size(), 1000u);
    EXPECT_EQ(read_bytes(runs2024[0] / L"2\\sub\\u.tmp").size(), 24u);
    EXPECT_FALSE(fs::exists(runs2024[0] / L"5"));
    EXPECT_TRUE(fs::exists(k2024 / L"Draw\\PreviewCache\\p.bin"));
    EXPECT_FALSE(fs::exists(k2024 / L"Temp"));
    EXPECT_TRUE(fs::exists(runsX7[0] / L"4\\th.db"));
    EXPECT_TRUE(fs::exists(runsX7[0] / L"6\\plug\\x.dll"));
    EXPECT_FALSE(fs::exists(kX7 / L"Data\\ThumbnailCache"));

    // Restore takes the newest run only.
    const std::vector<std::u16string> folders = list_backup_folders();
    ASSERT_EQ(folders.size(), 2u);
    const fs::path newest = folders[0], older = folders[1];
    EXPECT_GT(newest.filename().wstring(), older.filename().wstring());
    run_restore_action();
    EXPECT_EQ(take_report(), (std::vector<std::u16string>{u"[Restore] Restored from " + folders[0] + u"."}));
    const bool x7_first = newest == runsX7[0];
    if (x7_first) {
        EXPECT_EQ(read_bytes(kX7 / L"Data\\ThumbnailCache\\th.db").size(), 3072u);
        EXPECT_TRUE(fs::exists(kX7 / L"Draw\\ExtensionsUnpacked\\plug\\x.dll"));
        EXPECT_FALSE(fs::exists(k2024 / L"Temp"));
    } else {
        EXPECT_EQ(read_bytes(k2024 / L"Temp\\sub\\u.tmp").size(), 24u);
    }
    // The run stays the newest, and its folders are gone from it.
    EXPECT_TRUE(fs::exists(newest / L"manifest.txt"));
    run_restore_action();
    EXPECT_EQ(take_report(),
              (std::vector<std::u16string>{u"[Restore] Nothing to restore (target folders may already exist again)"}));

    // The older run, directly: a folder CorelDRAW made again is left alone, its backup kept.
    const fs::path older_version = x7_first ? k2024 : kX7;
    const fs::path recreated = older_version / (x7_first ? L"Crashpad\\reports" : L"Data\\ThumbnailCache");
    fs::create_directories(recreated);
    std::u16string error;
    EXPECT_TRUE(restore_from_backup(u(older), error));
    EXPECT_TRUE(fs::is_empty(recreated));
    EXPECT_TRUE(fs::exists(older / (x7_first ? L"0" : L"4")));
    if (x7_first) EXPECT_EQ(read_bytes(k2024 / L"Temp\\t.tmp").size(), 1000u);
    else EXPECT_TRUE(fs::exists(kX7 / L"Draw\\ExtensionsUnpacked\\plug\\x.dll"));
    EXPECT_FALSE(restore_from_backup(u(older), error));
    EXPECT_EQ(error, u"Nothing to restore (target folders may already exist again)");

    // A newer run without a manifest.
    fs::create_directories(kBackup / L"99991231_235959_2024");
    run_restore_action();
    EXPECT_EQ(take_report(), (std::vector<std::u16string>{u"[Restore] Backup manifest.txt not found"}));
    EXPECT_TRUE(asked().empty());
}

TEST_F(CleanupTest, RunningCorelDrawAsksFirstAndNoChangesNothing) {
    write_bytes(k2024 / L"Temp\\t.tmp", 10);
    instance_list().push_back(CdrInstance{4242, 4243, nullptr, u"C:\\Corel\\CorelDRW.exe", u"24.0"});
    next_answer() = IDNO;
    run_cache_cleanup_action();
    ASSERT_EQ(asked().size(), 1u);
    EXPECT_EQ(asked()[0].owner, nullptr);
    EXPECT_EQ(asked()[0].caption, L"Notice");
    EXPECT_EQ(asked()[0].text,
              L"CorelDRAW is running. It is recommended to close CDR before cleaning the cache,\notherwise some files "
              L"will be skipped because they are in use.\n\nContinue anyway?");
    EXPECT_EQ(asked()[0].type, UINT(MB_YESNO | MB_ICONWARNING));
    EXPECT_TRUE(take_report().empty());
    EXPECT_TRUE(fs::exists(k2024 / L"Temp\\t.tmp"));
    EXPECT_FALSE(fs::exists(kBackup));

    next_answer() = IDYES;
    run_cache_cleanup_action();
    EXPECT_EQ(asked().size(), 2u);
    EXPECT_EQ(take_report().size(), 3u);
    EXPECT_FALSE(fs::exists(k2024 / L"Temp"));
}

TEST_F(CleanupTest, NoRunFolderMeansNothingMoves) {
    write_bytes(k2024 / L"Temp\\t.tmp", 10);
    // A file where the backup folder should be.
    write_bytes(kBackup, 1);
    run_cache_cleanup_action();
    EXPECT_EQ(take_report(),
              (std::vector<std::u16string>{u"[Cleanup] Found 1 CDR version(s), cleaning...",
                                           u"      Skipped Failed to create backup directory",
                                           u"[Cleanup] Nothing to clean (caches empty, or CDR is holding them)."}));
    EXPECT_TRUE(fs::exists(k2024 / L"Temp\\t.tmp"));
    fs::remove(kBackup);
}

TEST_F(CleanupTest, NoManifestMeansNothingMoves) {
    write_bytes(k2024 / L"Temp\\t.tmp", 10);
    // A folder named manifest.txt in the run folders of this second and the next few: the
    // manifest cannot be written, so nothing may move.
    const std::time_t now = std::time(nullptr);
    for (int s = 0; s < 4; ++s) {
        const std::time_t t = now + s;
        std::tm local{};
        localtime_s(&local, &t);
        wchar_t stamp[32];
        wcsftime(stamp, 32, L"%Y%m%d_%H%M%S", &local);
        fs::create_directories(kBackup / (std::wstring(stamp) + L"_2024") / L"manifest.txt");
    }
    const CacheCleanupResult r = clean_caches(u"CorelDRAW Graphics Suite 2024");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.skipped, (std::vector<CleanupSkip>{{u"Failed to write backup manifest", SkipReason::Failed}}));
    EXPECT_TRUE(fs::exists(k2024 / L"Temp\\t.tmp"));
}

namespace {

std::vector<uint32_t> g_moved_so_far;
uint32_t g_cancel_after = 0;   // request the cancel once this many folders are moved; 0: never
void note_folders(const Progress& p) {
    if (p.kind != ProgressKind::CleanupFolders) return;
    g_moved_so_far.push_back(p.index);
    if (p.index == g_cancel_after) request_cancel();
}

struct CleanupCancelTest : CleanupTest {
    void SetUp() override {
        CleanupTest::SetUp();
        g_moved_so_far.clear();
        g_cancel_after = 0;
        clear_cancel_request();
        set_progress_sink(note_folders);
    }
    void TearDown() override {
        set_progress_sink(nullptr);
        clear_cancel_request();
        CleanupTest::TearDown();
    }
};

}  // namespace

TEST_F(CleanupCancelTest, ProgressCountsTheFoldersMovedAcrossVersions) {
    write_bytes(k2024 / L"Temp\\t.tmp", 10);
    write_bytes(k2024 / L"Draw\\PreviewCache\\p.bin", 10);
    write_bytes(kX7 / L"Data\\ThumbnailCache\\th.db", 10);
    run_cache_cleanup_action(false);
    EXPECT_EQ(g_moved_so_far, (std::vector<uint32_t>{1, 2, 3}));
    const std::vector<std::u16string> report = take_report();
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.back().substr(0, 22), u"[Cleanup] Done, freed ");
}

TEST_F(CleanupCancelTest, ACancelStopsBetweenFoldersAndLeavesTheRestInPlace) {
    write_bytes(k2024 / L"Crashpad\\reports\\r.dmp", 10);
    write_bytes(k2024 / L"Temp\\t.tmp", 2048);
    write_bytes(k2024 / L"Draw\\PreviewCache\\p.bin", 10);
    write_bytes(kX7 / L"Data\\ThumbnailCache\\th.db", 10);
    g_cancel_after = 2;   // asked for while the second folder is moved: it is moved whole
    run_cache_cleanup_action(false);
    EXPECT_EQ(g_moved_so_far, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(take_report(), (std::vector<std::u16string>{
                                 u"[Cleanup] Found 2 CDR version(s), cleaning...",
                                 u"  [CorelDRAW Graphics Suite 2024] moved 2 item(s), freed ~2 KB",
                                 u"[Cleanup] Cancelled: 2 folder(s) moved, 2 left in place.",
                                 u"[Cleanup] Done, freed ~2 KB total. Backups in %APPDATA%\\Tovrin\\backup - use "
                                 u"'Restore' to roll back."}));
    EXPECT_FALSE(fs::exists(k2024 / L"Temp"));
    EXPECT_TRUE(fs::exists(k2024 / L"Draw\\PreviewCache\\p.bin"));
    EXPECT_TRUE(fs::exists(kX7 / L"Data\\ThumbnailCache\\th.db"));
    // The version not begun has no backup run; the stopped one can be put back.
    EXPECT_TRUE(runs_of(L"X7").empty());
    ASSERT_EQ(runs_of(L"2024").size(), 1u);
    clear_cancel_request();
    run_restore_action();
    EXPECT_TRUE(fs::exists(k2024 / L"Temp\\t.tmp"));
    EXPECT_TRUE(fs::exists(k2024 / L"Crashpad\\reports\\r.dmp"));
}
