// Cleanup and restore on real folders below %APPDATA%: two versions, a folder in use, the
// manifest on disk, the report lines, and putting everything back.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "common/ask_win32.h"
#include "common/text.h"
#include "maintenance/backup_store.h"
#include "maintenance/cache_cleanup_win32.h"
#include "report/action_progress.h"
#include "target/fake_target_win32.h"
#include "target/instances.h"
#include "wintest_util.h"

namespace {

// These are the real folders the actions work on, not a private root, so each test here deletes
// the account's Corel and Tovrin backup folders before and after it runs.
const fs::path kCorel = fs::path(roaming()) / L"Corel";
const fs::path kBackup = fs::path(roaming()) / L"Tovrin\\backup";
const fs::path k2024 = kCorel / L"CorelDRAW Graphics Suite 2024";
const fs::path kX7 = kCorel / L"CorelDRAW Graphics Suite X7";

struct CleanupTest : testing::Test {
    void SetUp() override {
        // The links go before the trees that hold them, so that the recursive deletes do not meet
        // a link leading out of the test's folders.
        remove_made_links();
        remove_tree(kCorel);
        remove_tree(kBackup);
        start_answering();
        // The instance list is shared by the whole program; an entry left by another test would
        // otherwise still be in it when this one starts.
        instance_list().clear();
    }
    void TearDown() override {
        stop_answering();
        instance_list().clear();
        remove_made_links();
        remove_tree(kCorel);
        remove_tree(kBackup);
    }
};

// Run folders of one version tag, newest first.
std::vector<fs::path> runs_of(std::wstring_view tag) {
    std::vector<fs::path> runs;
    // Matches names such as 20240101_100000_2024 and 20240101_100000-2_2024. The tag goes into the
    // pattern unescaped, so it has to be plain letters and digits.
    const std::wregex name(L"\\d{8}_\\d{6}(-\\d+)?_" + std::wstring(tag));
    // No backup folder gives an empty list, which tests use to show that no run was made.
    if (fs::exists(kBackup))
        for (const auto& e : fs::directory_iterator(kBackup))
            if (e.is_directory() && std::regex_match(e.path().filename().wstring(), name)) runs.push_back(e.path());
    // Sorting through reverse iterators gives descending order; date and time have a fixed width,
    // so a later stamp also compares greater as text.
    std::sort(runs.rbegin(), runs.rend());
    return runs;
}

// Builds the exact bytes of a manifest. The order of the seven paths is part of the format: the
// line at index n names the origin of the run's subfolder n, so 0 is Crashpad\reports, 2 is Temp
// and 5 is Draw\PreviewCache.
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
    // Taking the report also empties it, so each check sees just the lines of the action before
    // it. Restore finding no backup also shows that the cleanup made no run.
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
    // The run and its full manifest exist although no cache folder did, so a manifest line alone
    // does not mean that something was moved.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(read_bytes(runs[0] / L"manifest.txt"), manifest_for(k2024));
    // Nothing was moved, so there is nothing to put back.
    run_restore_action();
    EXPECT_EQ(take_report(),
              (std::vector<std::u16string>{u"[Restore] Nothing to restore (target folders may already exist again)"}));
}

TEST_F(CleanupTest, TwoVersionsOneFolderInUseThenRestore) {
    // The sizes are chosen for the sums below: 1000 + 1000 + 24 = 2024 bytes can move for 2024,
    // and 3072 + 100 = 3172 for X7. The 4096 bytes in PreviewCache stay out because that folder is
    // held open.
    write_bytes(k2024 / L"Crashpad\\reports\\r1.dmp", 1000);
    write_bytes(k2024 / L"Temp\\t.tmp", 1000);
    write_bytes(k2024 / L"Temp\\sub\\u.tmp", 24);
    write_bytes(k2024 / L"Draw\\PreviewCache\\p.bin", 4096);
    write_bytes(kX7 / L"Data\\ThumbnailCache\\th.db", 3072);
    write_bytes(kX7 / L"Draw\\ExtensionsUnpacked\\plug\\x.dll", 100);

    {
        // Held only to the end of this block, so the first Clean must skip the folder while the
        // second one can move it.
        HeldFolder held(k2024 / L"Draw\\PreviewCache");
        ASSERT_NE(held.h, INVALID_HANDLE_VALUE);
        run_cache_cleanup_action();
    }
    // Kilobytes are rounded down: 2024 / 1024 is 1.98 and shows as 1. The total is taken from the
    // bytes, 5196 / 1024 = 5.07, so it reads 5 and not the 4 that adding the rounded 1 and 3 would
    // give.
    const std::vector<std::u16string> block2024 = {
        u"  [CorelDRAW Graphics Suite 2024] moved 2 item(s), freed ~1 KB",
        u"      Skipped Preview cache (X6-2024): in use - close CDR first"};
    const std::vector<std::u16string> blockX7 = {u"  [CorelDRAW Graphics Suite X7] moved 2 item(s), freed ~3 KB"};
    std::vector<std::u16string> report = take_report();
    ASSERT_EQ(report.size(), 5u);
    EXPECT_EQ(report[0], u"[Cleanup] Found 2 CDR version(s), cleaning...");
    // The versions come in enumeration order.
    std::vector<std::u16string> middle(report.begin() + 1, report.end() - 1);
    // Either version may come first, but the lines of one version must stay together, so whole
    // blocks are swapped instead of sorting the lines.
    std::vector<std::u16string> a = block2024, b = blockX7;
    a.insert(a.end(), blockX7.begin(), blockX7.end());
    b.insert(b.end(), block2024.begin(), block2024.end());
    EXPECT_TRUE(middle == a || middle == b);
    // 2,024 + 3,172 bytes.
    EXPECT_EQ(report[4],
              u"[Cleanup] Done, freed ~5 KB total. Backups in %APPDATA%\\Tovrin\\backup - use 'Restore' to roll back.");

    // One run folder per version, both of this one Clean.
    const auto runs2024 = runs_of(L"2024"), runsX7 = runs_of(L"X7");
    ASSERT_EQ(runs2024.size(), 1u);
    ASSERT_EQ(runsX7.size(), 1u);
    const fs::path first2024 = runs2024[0], firstX7 = runsX7[0];
    // The shared id is what lets Restore treat the two runs as a single Clean.
    EXPECT_EQ(clean_id_of(u(first2024.filename())), clean_id_of(u(firstX7.filename())));
    EXPECT_EQ(read_bytes(first2024 / L"manifest.txt"), manifest_for(k2024));
    EXPECT_EQ(read_bytes(firstX7 / L"manifest.txt"), manifest_for(kX7));
    // Subfolders carry the index of their manifest line: 0 holds the crash reports and 2 holds
    // Temp with its subfolders. There is no 5, since PreviewCache was skipped.
    EXPECT_EQ(read_bytes(first2024 / L"0\\r1.dmp").size(), 1000u);
    EXPECT_EQ(read_bytes(first2024 / L"2\\sub\\u.tmp").size(), 24u);
    EXPECT_FALSE(fs::exists(first2024 / L"5"));
    EXPECT_TRUE(fs::exists(k2024 / L"Draw\\PreviewCache\\p.bin"));
    EXPECT_FALSE(fs::exists(k2024 / L"Temp"));
    EXPECT_TRUE(fs::exists(firstX7 / L"4\\th.db"));
    EXPECT_TRUE(fs::exists(firstX7 / L"6\\plug\\x.dll"));
    EXPECT_FALSE(fs::exists(kX7 / L"Data\\ThumbnailCache"));

    // CorelDRAW makes new caches, and a second Clean (within the same second, as likely as
    // not) moves them into runs of their own.
    write_bytes(k2024 / L"Temp\\new.tmp", 10);
    write_bytes(kX7 / L"Data\\ThumbnailCache\\th2.db", 20);
    run_cache_cleanup_action();
    // One line less than the first time: the header, one line for each version and the total, with
    // nothing skipped now that PreviewCache is free.
    ASSERT_EQ(take_report().size(), 4u);
    ASSERT_EQ(runs_of(L"2024").size(), 2u);
    ASSERT_EQ(runs_of(L"X7").size(), 2u);

    // Restore undoes the newest Clean, every version of it; one line per version's run.
    run_restore_action();
    report = take_report();
    ASSERT_EQ(report.size(), 2u);
    std::sort(report.begin(), report.end());
    const std::vector<BackupClean> cleans = cleans_newest_first(backup_run_names());
    ASSERT_EQ(cleans.size(), 2u);
    // Index 1 is the older Clean. Its runs being exactly the two first folders shows that the
    // second Clean did not join them, even if both fell within the same second.
    ASSERT_EQ(cleans[1].runs, (std::vector<std::u16string>{u(first2024.filename()), u(firstX7.filename())}));
    const std::u16string root = u(kBackup) + u"\\";
    EXPECT_EQ(report, (std::vector<std::u16string>{u"[Restore] Restored from " + root + cleans[0].runs[0] + u".",
                                                   u"[Restore] Restored from " + root + cleans[0].runs[1] + u"."}));
    EXPECT_EQ(read_bytes(k2024 / L"Temp\\new.tmp").size(), 10u);
    // This file went away with the first Clean, so it must not return when just the second one is
    // undone.
    EXPECT_FALSE(fs::exists(k2024 / L"Temp\\t.tmp"));
    // PreviewCache went into the second Clean once its handle was closed, and so it comes back
    // with that one.
    EXPECT_EQ(read_bytes(k2024 / L"Draw\\PreviewCache\\p.bin").size(), 4096u);
    EXPECT_EQ(read_bytes(kX7 / L"Data\\ThumbnailCache\\th2.db").size(), 20u);
    EXPECT_TRUE(fs::exists(first2024 / L"2\\t.tmp")) << "the first Clean is untouched";

    // Pressed again, Restore undoes the Clean before. Folders CorelDRAW has made again (2024's
    // Temp, X7's thumbnails) are left alone and their backups kept.
    run_restore_action();
    report = take_report();
    std::sort(report.begin(), report.end());
    // Each run is reported as restored although only part of it went back: the crash reports for
    // 2024 and the unpacked extensions for X7. The folders that exist again kept the rest in the
    // backup.
    EXPECT_EQ(report, (std::vector<std::u16string>{u"[Restore] Restored from " + u(first2024) + u".",
                                                   u"[Restore] Restored from " + u(firstX7) + u"."}));
    EXPECT_EQ(read_bytes(k2024 / L"Crashpad\\reports\\r1.dmp").size(), 1000u);
    EXPECT_TRUE(fs::exists(kX7 / L"Draw\\ExtensionsUnpacked\\plug\\x.dll"));
    EXPECT_FALSE(fs::exists(k2024 / L"Temp\\t.tmp"));
    EXPECT_EQ(read_bytes(first2024 / L"2\\t.tmp").size(), 1000u);
    EXPECT_EQ(read_bytes(firstX7 / L"4\\th.db").size(), 3072u);
    EXPECT_TRUE(fs::exists(first2024 / L"manifest.txt"));

    // Both Cleans are undone; the backups stay where they are.
    run_restore_action();
    // The runs still hold 2\t.tmp and 4\th.db, yet they are not offered again: a run counts as
    // dealt with after its restore, even when some of its folders stayed behind.
    EXPECT_EQ(take_report(),
              (std::vector<std::u16string>{u"[Restore] Nothing left to restore: every cleanup in the backup has been restored."}));
    EXPECT_TRUE(fs::exists(firstX7 / L"4\\th.db"));

    // A newer run without a manifest: said once, then passed over.
    fs::create_directories(kBackup / L"99991231_235959_2024");
    run_restore_action();
    EXPECT_EQ(take_report(), (std::vector<std::u16string>{u"[Restore] Backup manifest.txt not found"}));
    run_restore_action();
    EXPECT_EQ(take_report(),
              (std::vector<std::u16string>{u"[Restore] Nothing left to restore: every cleanup in the backup has been restored."}));
    EXPECT_TRUE(asked().empty());
}

// Backups made before runs shared a Clean's id, one timestamp per version: still restored, a
// Clean per timestamp, newest first, the versions that share a second together.
TEST_F(CleanupTest, BackupsOfTheEarlierLayoutAreRestored) {
    // Writes a run by hand: seven manifest lines in target order, but a single real subfolder, the
    // one at the given index, holding a file of 7 bytes.
    const auto old_run = [](const wchar_t* name, const fs::path& version, size_t index, const wchar_t* file) {
        const fs::path run = kBackup / name;
        std::vector<std::u16string> lines;
        for (const CacheTarget& t : cache_targets()) lines.push_back(u(version) + std::u16string(t.relative_path));
        // This comes before the manifest because it creates the run folder, which an ofstream
        // would not do. The unnamed stream on the next line closes at the end of its statement, so
        // the manifest is on disk before Restore reads it.
        write_bytes(run / std::to_wstring(index) / file, 7);
        std::ofstream(run / L"manifest.txt", std::ios::binary) << format_manifest(lines);
    };
    old_run(L"20240101_100000_2024", k2024, 2, L"a.tmp");
    old_run(L"20240101_100000_X7", kX7, 2, L"b.tmp");
    old_run(L"20240101_100001_2024", k2024, 4, L"c.db");   // the second that ticked over
    run_restore_action();
    // The three runs form two Cleans. The stamp ending in 100001 is newer and has one run, so one
    // line is reported and only the thumbnails return; the two runs ending in 100000 follow
    // together on the next call.
    EXPECT_EQ(take_report(), (std::vector<std::u16string>{u"[Restore] Restored from " + u(kBackup / L"20240101_100001_2024") + u"."}));
    EXPECT_TRUE(fs::exists(k2024 / L"Data\\ThumbnailCache\\c.db"));
    EXPECT_FALSE(fs::exists(k2024 / L"Temp"));
    run_restore_action();
    EXPECT_EQ(take_report().size(), 2u);
    EXPECT_TRUE(fs::exists(k2024 / L"Temp\\a.tmp"));
    EXPECT_TRUE(fs::exists(kX7 / L"Temp\\b.tmp"));
}

// Links in CorelDRAW's folders: a cache folder that is one, or is reached through one (its
// parent, or the version folder), is left in place, and what it points at stays where it is.
TEST_F(CleanupTest, LinksAreLeftInPlaceWithTheirTargets) {
    // The fixture does not clean this folder, so each way out of the test, the skip included, has
    // to remove the links and then the folder itself.
    const fs::path outside = L"C:\\tovrin_outside";
    remove_tree(outside);
    write_bytes(outside / L"temp\\keep.tmp", 11);
    write_bytes(outside / L"crashpad\\reports\\keep.dmp", 12);
    write_bytes(outside / L"x7\\Temp\\keep.tmp", 13);
    write_bytes(k2024 / L"Data\\ThumbnailCache\\th.db", 100);   // a real folder beside them
    fs::create_directories(kCorel);
    // The three links cover the three cases: the cache folder itself, its parent, and the whole
    // version folder. One of them may already exist when a later one fails, which is why the links
    // are removed before skipping.
    if (!make_folder_link(k2024 / L"Temp", outside / L"temp") ||
        !make_folder_link(k2024 / L"Crashpad", outside / L"crashpad") || !make_folder_link(kX7, outside / L"x7")) {
        remove_made_links();
        remove_tree(outside);
        GTEST_SKIP() << "no folder links can be made here";
    }
    run_cache_cleanup_action();
    const std::u16string link_text = u": a link, or reached through one - left in place, its target untouched";
    std::vector<std::u16string> report = take_report();
    std::sort(report.begin(), report.end());
    // Sorted, the more indented lines come first. Temp is refused twice, once as a link in 2024
    // and once through the linked X7 folder. Crashpad\pending exists nowhere and gets no line.
    // Only the 100 byte thumbnail folder moves, which rounds down to 0 KB.
    EXPECT_EQ(report, (std::vector<std::u16string>{
                          u"      Skipped CDR temp files" + link_text,
                          u"      Skipped CDR temp files" + link_text,
                          u"      Skipped Crash reports (2022+)" + link_text,
                          u"  [CorelDRAW Graphics Suite 2024] moved 1 item(s), freed ~0 KB",
                          u"[Cleanup] Done, freed ~0 KB total. Backups in %APPDATA%\\Tovrin\\backup - use 'Restore' to roll back.",
                          u"[Cleanup] Found 2 CDR version(s), cleaning...",
                      }));
    for (const wchar_t* kept : {L"temp\\keep.tmp", L"crashpad\\reports\\keep.dmp", L"x7\\Temp\\keep.tmp"})
        EXPECT_TRUE(fs::exists(outside / kept)) << fs::path(kept).string();
    // The attributes are those of the link itself, whereas the existence check on the next line
    // follows it to the target.
    EXPECT_TRUE(GetFileAttributesW((k2024 / L"Temp").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_TRUE(fs::exists(k2024 / L"Temp\\keep.tmp")) << "the link still leads there";
    EXPECT_FALSE(fs::exists(k2024 / L"Data\\ThumbnailCache"));
    remove_made_links();
    remove_tree(outside);
}

// Restore of a run whose contents were tampered with: only a real folder of the run goes back,
// and only to the cache folder its manifest line stands for; every other line is refused with
// a report line and nothing moves for it.
TEST_F(CleanupTest, RestoreRefusesWhatIsNotItsOwn) {
    const fs::path outside = L"C:\\tovrin_outside";
    remove_tree(outside);
    fs::create_directories(outside);
    fs::create_directories(kCorel);
    const std::u16string corel = u(kCorel), v2024 = u(k2024);
    write_bytes(outside / L"decoy\\keep.txt", 3);
    struct Case {
        const char* what;
        size_t index;
        std::u16string line;
        bool subfolder_is_link;
        bool goes_back;
        // Stays empty for the link case too, because that refusal names the subfolder instead of a
        // manifest line and is compared separately.
        std::u16string_view refusal;   // how the report ends the refusal line, or empty
    };
    const std::u16string_view not_ours = u" (not a CorelDRAW cache folder of this backup)";
    // A line is judged by the folder it ends up at, together with its index and the run's tag.
    // Temp is right at index 2 but refused at 3, which stands for Workspace\Temp, and an X7 path
    // is refused in a run tagged 2024. The last line resolves to Crashpad\pending, the folder of
    // index 1, so its prefix and detour do no harm.
    const Case cases[] = {
        {"relative", 2, u"..\\..\\escape", false, false, not_ours},
        {"verbatim prefix elsewhere", 2, u"\\\\?\\C:\\tovrin_outside\\victim", false, false, not_ours},
        {"the system folder", 2, u"C:\\windows\\system32\\tovrin_victim", false, false, not_ours},
        {"out of Corel", 2, corel + u"\\..\\..\\..\\tovrin_victim", false, false, not_ours},
        {"another index's folder", 3, v2024 + u"\\Temp", false, false, not_ours},
        {"another version", 2, corel + u"\\CorelDRAW Graphics Suite X7\\Temp", false, false, not_ours},
        {"a share", 2, u"\\\\localhost\\c$\\tovrin_victim", false, false, not_ours},
        {"a run subfolder that is a link", 2, v2024 + u"\\Temp", true, false, u""},
        {"its own folder", 2, v2024 + u"\\Temp", false, true, u""},
        {"its own folder, verbatim and detoured", 1, u"\\\\?\\" + v2024 + u"\\Draw\\..\\Crashpad\\pending", false, true, u""},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case starts without a version folder. A Temp folder that exists would itself keep a
        // run from going back, and the link case checks that none has appeared.
        remove_tree(kCorel);
        fs::create_directories(kCorel);
        // The counter gives each case a run name of its own, from 20240101_000010_2024 to
        // 20240101_000019_2024, so that a run finished in one case is not met again in the next.
        const fs::path run = kBackup / (L"20240101_0000" + std::to_wstring(10 + n++) + L"_2024");
        // The other six lines stay empty and have no subfolder; the single refusal expected below
        // shows that they are passed over without a word.
        std::vector<std::u16string> lines(7);
        lines[c.index] = c.line;
        fs::create_directories(run);
        std::ofstream(run / L"manifest.txt", std::ios::binary) << format_manifest(lines);
        const fs::path sub = run / std::to_wstring(c.index);
        if (c.subfolder_is_link) {
            if (!make_folder_link(sub, outside / L"decoy")) continue;   // no links here
        } else {
            write_bytes(sub / L"mine.tmp", 5);
        }

        const RunRestore r = restore_run(u(run));
        EXPECT_EQ(r.restored, c.goes_back) << c.what;
        const std::vector<std::u16string> refusals = texts(r.refusals);
        if (c.goes_back) {
            EXPECT_TRUE(refusals.empty()) << c.what;
            // The subfolder was moved as a whole, so nothing of it remains in the run.
            EXPECT_FALSE(fs::exists(sub)) << c.what;
            continue;
        }
        ASSERT_EQ(refusals.size(), 1u) << c.what;
        if (c.subfolder_is_link) {
            EXPECT_EQ(refusals[0], u"[Restore] Refused " + u(sub) + u": a link or a file, not a folder of the backup");
            EXPECT_TRUE(fs::exists(outside / L"decoy\\keep.txt")) << "its target stays";
            EXPECT_FALSE(fs::exists(k2024 / L"Temp")) << "and is not put anywhere";
        } else {
            EXPECT_EQ(refusals[0], u"[Restore] Refused line " + u16_decimal_unsigned(c.index + 1) + u" of " +
                                       u(run / L"manifest.txt") + u": " + c.line + std::u16string(c.refusal))
                << c.what;
            EXPECT_TRUE(fs::exists(sub / L"mine.tmp")) << c.what << ": nothing moves for a refused line";
        }
        // Finished means that the run needs no further attempt, not that something went back.
        // Without it a run with a refused line would be offered again at each Restore.
        EXPECT_TRUE(r.finished) << c.what << ": a refused line never becomes restorable";
    }
    // Checked once after the loop, on the disk itself: this is where the share line leads, and the
    // next two are the system folder and prefixed lines.
    EXPECT_FALSE(fs::exists(L"C:\\tovrin_victim"));
    EXPECT_FALSE(fs::exists(L"C:\\windows\\system32\\tovrin_victim"));
    EXPECT_FALSE(fs::exists(outside / L"victim"));
    remove_made_links();
    remove_tree(outside);
}

// A version folder that is a link: its caches are not put back through it.
TEST_F(CleanupTest, RestoreDoesNotGoThroughALink) {
    const fs::path outside = L"C:\\tovrin_outside";
    remove_tree(outside);
    fs::create_directories(outside / L"elsewhere");
    fs::create_directories(kCorel);
    if (!make_folder_link(k2024, outside / L"elsewhere")) {
        remove_tree(outside);
        GTEST_SKIP() << "no folder links can be made here";
    }
    // The manifest is entirely in order here, with the right tag, index and path text. Only the
    // link on the way to the target can cause the refusal.
    const fs::path run = kBackup / L"20240101_000000_2024";
    std::vector<std::u16string> lines;
    for (const CacheTarget& t : cache_targets()) lines.push_back(u(k2024) + std::u16string(t.relative_path));
    write_bytes(run / L"2\\mine.tmp", 5);
    std::ofstream(run / L"manifest.txt", std::ios::binary) << format_manifest(lines);
    const RunRestore r = restore_run(u(run));
    EXPECT_FALSE(r.restored);
    EXPECT_EQ(texts(r.refusals), (std::vector<std::u16string>{u"[Restore] Refused line 3 of " + u(run / L"manifest.txt") +
                                                              u": " + lines[2] + u" (reached through a link)"}));
    EXPECT_TRUE(fs::exists(run / L"2\\mine.tmp"));
    EXPECT_TRUE(fs::is_empty(outside / L"elsewhere"));
    remove_made_links();
    remove_tree(outside);
}

TEST_F(CleanupTest, RunningCorelDrawAsksFirstAndNoChangesNothing) {
    write_bytes(k2024 / L"Temp\\t.tmp", 10);
    FakeTarget cdr;
    ASSERT_TRUE(launch_fake_target(cdr, L"--hang-on-request"));
    // The answer has to be set before the action, which asks and reads it within the call.
    next_answer() = IDNO;
    run_cache_cleanup_action();
    ASSERT_EQ(asked().size(), 1u);
    EXPECT_EQ(asked()[0].owner, nullptr);
    EXPECT_EQ(asked()[0].caption, L"Notice");
    EXPECT_EQ(asked()[0].text,
              L"CorelDRAW is running. It is recommended to close CDR before cleaning the cache,\notherwise some files "
              L"will be skipped because they are in use.\n\nContinue anyway?");
    EXPECT_EQ(asked()[0].type, UINT(MB_YESNO | MB_ICONWARNING));
    // A No ends the action before its first report line and before any backup folder is made.
    EXPECT_TRUE(take_report().empty());
    EXPECT_TRUE(fs::exists(k2024 / L"Temp\\t.tmp"));
    EXPECT_FALSE(fs::exists(kBackup));

    next_answer() = IDYES;
    run_cache_cleanup_action();
    // The questions add up over the test, so the second one makes two; the report, in contrast,
    // starts afresh after each take.
    EXPECT_EQ(asked().size(), 2u);
    EXPECT_EQ(take_report().size(), 3u);
    EXPECT_FALSE(fs::exists(k2024 / L"Temp"));
}

// The question goes by CorelDRAW as it runs now, not by the list as last refreshed: an
// instance that has exited since is no reason to ask, and one started since is.
TEST_F(CleanupTest, TheRunningQuestionLooksAgainFirst) {
    // A made-up entry for an instance that is not running; the action has to drop it by looking
    // again before it decides whether to ask.
    instance_list().push_back(CdrInstance{4242, 4243, nullptr, u"C:\\Corel\\CorelDRW.exe", u"24.0"});
    run_cache_cleanup_action();
    EXPECT_TRUE(asked().empty());
    EXPECT_TRUE(instance_list().empty()) << "the list the window shows is the refreshed one";
    EXPECT_EQ(take_report(), (std::vector<std::u16string>{u"[Cleanup] No installed CDR version found."}));

    FakeTarget cdr;
    ASSERT_TRUE(launch_fake_target(cdr, L"--hang-on-request"));
    // Starting the process does not touch the list, so the entry found at the end can only come
    // from the action's own refresh.
    ASSERT_TRUE(instance_list().empty());
    next_answer() = IDNO;
    run_cache_cleanup_action();
    // No version folder exists in this test and the question is still asked, so it comes before
    // the search for versions.
    EXPECT_EQ(asked().size(), 1u);
    ASSERT_EQ(instance_list().size(), 1u);
    EXPECT_EQ(instance_list()[0].pid, cdr.pid);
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
    // A folder named manifest.txt in the run folder: the manifest cannot be written, so
    // nothing may move.
    fs::create_directories(kBackup / L"20240101_000000_2024" / L"manifest.txt");
    // Called directly with a fixed id, so that the run folder's name, the id followed by _2024, is
    // known in advance and can be blocked beforehand.
    const CacheCleanupResult r = clean_caches(u"CorelDRAW Graphics Suite 2024", u"20240101_000000");
    EXPECT_FALSE(r.ok);
    // The reason is Failed, which sets this apart from folders skipped because they are in use or
    // are links.
    EXPECT_EQ(r.skipped, (std::vector<CleanupSkip>{{u"Failed to write backup manifest", SkipReason::Failed}}));
    EXPECT_TRUE(fs::exists(k2024 / L"Temp\\t.tmp"));
}

namespace {

std::vector<uint32_t> g_moved_so_far;
uint32_t g_cancel_after = 0;   // request the cancel once this many folders are moved; 0: never
// Runs inside the cleanup as its progress sink. The count starts at 1, so a limit of 0 never
// matches; with 2, the cancel is requested on the second report. Being a plain function without
// captures, it shares its state with the tests through the two globals.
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
        // Installed last, when the list, the limit and the cancel request have been reset.
        set_progress_sink(note_folders);
    }
    void TearDown() override {
        set_progress_sink(nullptr);
        // The request is global, so one left standing would stop the cleanup of a later test.
        clear_cancel_request();
        CleanupTest::TearDown();
    }
};

}  // namespace

TEST_F(CleanupCancelTest, ProgressCountsTheFoldersMovedAcrossVersions) {
    write_bytes(k2024 / L"Temp\\t.tmp", 10);
    write_bytes(k2024 / L"Draw\\PreviewCache\\p.bin", 10);
    write_bytes(kX7 / L"Data\\ThumbnailCache\\th.db", 10);
    run_cache_cleanup_action();
    // The count runs on from one version to the next instead of starting again at 1, whichever
    // version comes first.
    EXPECT_EQ(g_moved_so_far, (std::vector<uint32_t>{1, 2, 3}));
    const std::vector<std::u16string> report = take_report();
    ASSERT_FALSE(report.empty());
    // The 22 characters end just before the amount, so the check shows that the cleanup ran to its
    // end without fixing a size.
    EXPECT_EQ(report.back().substr(0, 22), u"[Cleanup] Done, freed ");
}

TEST_F(CleanupCancelTest, ACancelStopsBetweenFoldersAndLeavesTheRestInPlace) {
    write_bytes(k2024 / L"Crashpad\\reports\\r.dmp", 10);
    write_bytes(k2024 / L"Temp\\t.tmp", 2048);
    write_bytes(k2024 / L"Draw\\PreviewCache\\p.bin", 10);
    write_bytes(kX7 / L"Data\\ThumbnailCache\\th.db", 10);
    // Four folders can move, three of 2024 and one of X7. The crash reports and Temp go, 10 + 2048
    // = 2058 bytes or 2 KB, and the other two are counted as left in place. These numbers need
    // 2024 to be cleaned before X7.
    g_cancel_after = 2;   // asked for while the second folder is moved: it is moved whole
    run_cache_cleanup_action();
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
    // Withdrawn first, so that the restore does not start with a cancel request still standing.
    clear_cancel_request();
    run_restore_action();
    EXPECT_TRUE(fs::exists(k2024 / L"Temp\\t.tmp"));
    EXPECT_TRUE(fs::exists(k2024 / L"Crashpad\\reports\\r.dmp"));
}
