// The portable parts of the maintenance commands and the Slim command: names, the manifest
// format, the order of backup runs, the dialog's file list and every report line.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/report_texts.h"
#include "common/timestamp.h"
#include "maintenance/backup_store.h"
#include "maintenance/cache_cleanup.h"
#include "maintenance/settings_optimizer.h"
#include "report/action_progress.h"
#include "slim/slim_command.h"

using Lines = std::vector<std::u16string>;

TEST(BackupStore, VersionFoldersAndTags) {
    struct Case {
        std::u16string_view name;
        bool listed;
        std::u16string_view tag;
    };
    const Case cases[] = {
        {u"CorelDRAW Graphics Suite 2024", true, u"2024"},
        {u"CorelDRAW Graphics Suite X7", true, u"X7"},
        {u"coreldraw graphics suite 2021", true, u"2021"},   // the enumeration pattern ignores case
        {u"CorelDRAW Graphics Suite 2024_old", false, u"2024_old"},
        {u"CorelDRAW Graphics Suite", false, u"Suite"},        // no space after "Suite"
        {u"CorelDRAW Graphics Suite 2024 (Copy)", true, u"(Copy)"},
        {u"Corel PHOTO-PAINT 2024", false, u"2024"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_coreldraw_version_folder(c.name), c.listed) << std::string(c.name.begin(), c.name.end());
        EXPECT_EQ(coreldraw_version_tag(c.name), c.tag);
    }
    EXPECT_EQ(coreldraw_version_tag(u"NoSpaces"), u"NoSpaces");
    EXPECT_EQ(backup_run_folder_name(u"20240303_140509", u"2024"), u"20240303_140509_2024");
}

TEST(BackupStore, TimestampShape) {
    const std::u16string t = make_timestamp();
    ASSERT_EQ(t.size(), 15u);
    for (size_t i = 0; i < t.size(); ++i) {
        if (i == 8) EXPECT_EQ(t[i], u'_');
        else EXPECT_TRUE(t[i] >= u'0' && t[i] <= u'9');
    }
}

TEST(BackupStore, ManifestBytesAndReadingBack) {
    const Lines lines = {u"C:\\Users\\ana\\AppData\\Roaming\\Corel\\CorelDRAW Graphics Suite 2024\\Temp", u"",
                         u"C:\\Users\\\u00e9l\u00e8ve\\\u6587\u4ef6"};
    const std::string bytes = format_manifest(lines);
    EXPECT_EQ(bytes, "\xEF\xBB\xBF" "C:\\Users\\ana\\AppData\\Roaming\\Corel\\CorelDRAW Graphics Suite 2024\\Temp\r\n"
                     "\r\n"
                     "C:\\Users\\\xC3\xA9l\xC3\xA8ve\\\xE6\x96\x87\xE4\xBB\xB6\r\n");
    EXPECT_EQ(parse_manifest(bytes), lines);
    // Without the mark, with LF only, and a last line without its ending.
    EXPECT_EQ(parse_manifest("a\n\nb"), (Lines{u"a", u"", u"b"}));
    EXPECT_EQ(parse_manifest("C:\\x\r\n"), (Lines{u"C:\\x"}));
    EXPECT_EQ(parse_manifest("a\r\r\n"), (Lines{u"a"}));
    EXPECT_TRUE(parse_manifest("\xEF\xBB\xBF").empty());
    // A line far beyond the 1,023 units a fixed buffer would hold stays one line.
    const std::u16string long_path(3000, u'x');
    EXPECT_EQ(parse_manifest(format_manifest({long_path, u"y"})), (Lines{long_path, u"y"}));
}

TEST(BackupStore, NewestRunFirstWhateverTheEnumerationOrder) {
    EXPECT_EQ(newest_first({u"20240303_140509_2024", u".hidden", u"20250101_000000_2024", u"20240303_140509_X7",
                            u"20231231_235959_2024"}),
              (Lines{u"20250101_000000_2024", u"20240303_140509_X7", u"20240303_140509_2024", u"20231231_235959_2024"}));
    EXPECT_TRUE(newest_first({u".", u".."}).empty());
}

TEST(CleanupReport, VersionLinesSkipsAndSummary) {
    CacheCleanupResult r;
    r.ok = true;
    r.moved = {u"Crash reports (2022+)", u"CDR temp files"};
    r.bytes_freed = 1023;
    r.skipped = {cleanup_not_present_skip(u"Workspace temp files"),
                 cleanup_move_failed_skip(u"Preview cache (X6-2024)", u""),
                 cleanup_move_failed_skip(u"Thumbnail cache (2021+)", u"Move failed code=17")};
    uint64_t total = 0;
    // A folder in use is no failure; one that could not be moved is.
    EXPECT_EQ(cleanup_version_lines(u"CorelDRAW Graphics Suite 2024", r, total),
              (std::vector<ReportLine>{{u"  [CorelDRAW Graphics Suite 2024] moved 2 item(s), freed ~0 KB"},
                                       {u"      Skipped Preview cache (X6-2024): in use - close CDR first"},
                                       {u"      Skipped Thumbnail cache (2021+): Move failed code=17", LineTone::Error}}));
    EXPECT_EQ(total, 1023u);
    // 1,023 bytes print as 0 KB but still count as something freed.
    EXPECT_EQ(cleanup_summary_line(total),
              u"[Cleanup] Done, freed ~0 KB total. Backups in %APPDATA%\\Tovrin\\backup - use 'Restore' to roll back.");
    EXPECT_EQ(cleanup_summary_line(0), u"[Cleanup] Nothing to clean (caches empty, or CDR is holding them).");

    // Nothing moved: no version line; only the reason shows.
    CacheCleanupResult none;
    none.skipped = {{u"Failed to create backup directory", SkipReason::Failed}};
    EXPECT_EQ(texts(cleanup_version_lines(u"CorelDRAW Graphics Suite X7", none, total)),
              (Lines{u"      Skipped Failed to create backup directory"}));
    EXPECT_EQ(total, 1023u);
    EXPECT_EQ(cleanup_found_line(2), u"[Cleanup] Found 2 CDR version(s), cleaning...");
    EXPECT_EQ(cleanup_no_versions_line(), u"[Cleanup] No installed CDR version found.");
}

TEST(CleanupReport, TargetsAndRestoreLines) {
    ASSERT_EQ(cache_targets().size(), 7u);
    EXPECT_EQ(cache_targets()[0].relative_path, u"\\Crashpad\\reports");
    EXPECT_EQ(cache_targets()[6].label, u"Plugin unpack cache (2017+)");
    EXPECT_EQ(restore_no_backup_line(), u"[Restore] No backup available.");
    EXPECT_EQ(restore_result_line(true, u"C:\\b\\20240303_140509_2024", u""),
              (ReportLine{u"[Restore] Restored from C:\\b\\20240303_140509_2024."}));
    EXPECT_EQ(restore_result_line(false, u"C:\\b\\x", kManifestNotFound),
              (ReportLine{u"[Restore] Backup manifest.txt not found", LineTone::Error}));
    EXPECT_EQ(restore_result_line(false, u"C:\\b\\x", kNothingToRestore).tone, LineTone::Normal);
}

TEST(SettingsReport, CommandLineBackupFileAndLines) {
    EXPECT_EQ(settings_key_path(u"18.0"), u"Software\\Corel\\CorelDRAW\\18.0");
    EXPECT_EQ(settings_backup_file(u"C:\\U\\Tovrin", u"20240303_140509"),
              u"C:\\U\\Tovrin\\regbackup\\settings_20240303_140509.reg");
    // The backup path is quoted and never reaches a shell, so %...% and & stay literal.
    EXPECT_EQ(reg_export_command_line(u"C:\\windows\\system32\\reg.exe", u"18.0", u"C:\\100%x%\\a&b\\s.reg"),
              u"\"C:\\windows\\system32\\reg.exe\" export \"HKCU\\Software\\Corel\\CorelDRAW\\18.0\" "
              u"\"C:\\100%x%\\a&b\\s.reg\" /y");

    SettingsResult ok;
    ok.ok = true;
    ok.backup_file = u"C:\\U\\Tovrin\\regbackup\\settings_20240303_140509.reg";
    ok.adjusted = {undo_adjusted_text(100), std::u16string(kWelcomeText)};
    EXPECT_EQ(texts(settings_report_lines(ok)),
              (Lines{u"[Settings] Registry backup: C:\\U\\Tovrin\\regbackup\\settings_20240303_140509.reg",
                     u"    Adjusted Undo levels 100 -> 30", u"    Adjusted Welcome screen disabled",
                     u"[Settings] Restart CDR to take effect."}));
    SettingsResult failed;
    failed.backup_file = ok.backup_file;
    failed.error = kCannotOpenKey;
    EXPECT_EQ(settings_report_lines(failed),
              (std::vector<ReportLine>{
                  {u"[Settings] Cannot open CDR settings key (that version may not be installed)", LineTone::Error}}));
}

// A dialog buffer as GetOpenFileNameW leaves it: strings ended by NUL, then the rest zeros.
std::u16string dialog_buffer(std::initializer_list<std::u16string_view> strings, size_t size = 64) {
    std::u16string b;
    for (auto s : strings) (b += s) += u'\0';
    b.resize(std::max(size, b.size() + 1), u'\0');
    return b;
}

TEST(SlimCommand, DialogFileList) {
    EXPECT_EQ(parse_dialog_file_list(dialog_buffer({u"D:\\art\\logo.cdr"})), (Lines{u"D:\\art\\logo.cdr"}));
    EXPECT_EQ(parse_dialog_file_list(dialog_buffer({u"D:\\art", u"a.cdr", u"b b.cdr"})),
              (Lines{u"D:\\art\\a.cdr", u"D:\\art\\b b.cdr"}));
    EXPECT_EQ(parse_dialog_file_list(dialog_buffer({u"D:\\", u"a.cdr", u"b.cdr"})), (Lines{u"D:\\a.cdr", u"D:\\b.cdr"}));
    EXPECT_TRUE(parse_dialog_file_list(dialog_buffer({})).empty());
    // Nothing is read past the buffer, even without the closing NULs.
    EXPECT_EQ(parse_dialog_file_list(std::u16string_view(u"D:\\art\0a.cdr", 12)), (Lines{u"D:\\art\\a.cdr"}));
    EXPECT_EQ(parse_dialog_file_list(std::u16string_view(u"D:\\x.cdr", 8)), (Lines{u"D:\\x.cdr"}));
}

TEST(SlimCommand, BatchEmitsEachFileThenSummaryAndTip) {
    std::vector<Lines> emitted;
    slim_batch({u"/nonexistent/tovrin/one.cdr", u"/nonexistent/tovrin/two.cdr"},
               [&](std::vector<ReportLine>&& lines) { emitted.push_back(texts(lines)); });
    ASSERT_EQ(emitted.size(), 3u);
    EXPECT_EQ(emitted[0], (Lines{u"[Slim] one.cdr: Cannot read file"}));
    EXPECT_EQ(emitted[1], (Lines{u"[Slim] two.cdr: Cannot read file"}));
    EXPECT_EQ(emitted[2],
              (Lines{u"[Slim] Done: succeeded 0 / already clean 0 / failed or skipped 2. Backups are .tovrinbak files "
                     u"next to originals.",
                     u"  Tip: open one slimmed file in CDR to confirm it is fine before batch processing. Slimmed files "
                     u"are safe to share."}));
}

TEST(SlimCommand, LongNamesAreNotCut) {
    const std::u16string name(400, u'n');
    std::vector<Lines> emitted;
    slim_batch({u"/nonexistent/" + name + u".cdr"}, [&](std::vector<ReportLine>&& lines) { emitted.push_back(texts(lines)); });
    EXPECT_EQ(emitted.at(0).at(0), u"[Slim] " + name + u".cdr: Cannot read file");
}

namespace {

std::vector<Progress> g_progress;
size_t g_cancel_at = 0;   // the file whose progress asks for the cancel (1 = first); 0: never
void note_progress(const Progress& p) {
    g_progress.push_back(p);
    if (p.index == g_cancel_at) request_cancel();
}

struct SlimBatchProgress : testing::Test {
    void SetUp() override {
        g_progress.clear();
        g_cancel_at = 0;
        clear_cancel_request();
        set_progress_sink(note_progress);
    }
    void TearDown() override {
        set_progress_sink(nullptr);
        clear_cancel_request();
    }
    std::vector<Lines> run(const Lines& paths) {
        std::vector<Lines> emitted;
        slim_batch(paths, [&](std::vector<ReportLine>&& lines) { emitted.push_back(texts(lines)); });
        return emitted;
    }
};

const Lines kThree = {u"/nonexistent/tovrin/a.cdr", u"/nonexistent/tovrin/b.cdr", u"/nonexistent/tovrin/c.cdr"};
const std::u16string kTip =
    u"  Tip: open one slimmed file in CDR to confirm it is fine before batch processing. Slimmed files are safe to share.";

}  // namespace

TEST_F(SlimBatchProgress, EveryFileIsAnnouncedBeforeItIsSlimmed) {
    const std::vector<Lines> emitted = run(kThree);
    ASSERT_EQ(g_progress.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(g_progress[i].kind, ProgressKind::SlimFile);
        EXPECT_EQ(g_progress[i].index, i + 1);
        EXPECT_EQ(g_progress[i].count, 3u);
        EXPECT_EQ(g_progress[i].percent, 0u);   // files that cannot be read have no bytes
    }
    EXPECT_EQ(g_progress[1].name, u"b.cdr");
    EXPECT_EQ(emitted.size(), 4u);
}

TEST_F(SlimBatchProgress, ACancelStopsBeforeTheNextFile) {
    g_cancel_at = 2;   // asked for while the second file is slimmed: it is finished, the third is left
    const std::vector<Lines> emitted = run(kThree);
    EXPECT_EQ(g_progress.size(), 2u);
    ASSERT_EQ(emitted.size(), 4u);
    EXPECT_EQ(emitted[1], (Lines{u"[Slim] b.cdr: Cannot read file"}));
    EXPECT_EQ(emitted[2], (Lines{u"[Slim] Cancelled: 2 of 3 files done, 1 left untouched."}));
    EXPECT_EQ(emitted[3], (Lines{u"[Slim] Done: succeeded 0 / already clean 0 / failed or skipped 2. Backups are "
                                 u".tovrinbak files next to originals.",
                                 kTip}));
}

TEST_F(SlimBatchProgress, ACancelBeforeTheFirstFileTouchesNone) {
    request_cancel();
    const std::vector<Lines> emitted = run(kThree);
    EXPECT_TRUE(g_progress.empty());
    ASSERT_EQ(emitted.size(), 2u);
    EXPECT_EQ(emitted[0], (Lines{u"[Slim] Cancelled: 0 of 3 files done, 3 left untouched."}));
}

TEST_F(SlimBatchProgress, PercentIsTheShareOfTheBatchsBytesDoneBeforeEachFile) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tovrin-batch-progress";
    std::filesystem::create_directories(dir);
    Lines paths;
    for (auto [name, size] : {std::pair{"one.cdr", 100}, {"two.cdr", 300}, {"three.cdr", 600}}) {
        std::FILE* f = std::fopen((dir / name).string().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (int i = 0; i < size; ++i) std::fputc('x', f);
        std::fclose(f);
        const std::string p = (dir / name).string();
        paths.push_back(std::u16string(p.begin(), p.end()));
    }
    run(paths);
    std::filesystem::remove_all(dir);
    ASSERT_EQ(g_progress.size(), 3u);
    EXPECT_EQ(g_progress[0].percent, 0u);
    EXPECT_EQ(g_progress[1].percent, 10u);
    EXPECT_EQ(g_progress[2].percent, 40u);
}

TEST(CacheCleanup, CancelledLine) {
    EXPECT_EQ(cleanup_cancelled_line(3, 4), u"[Cleanup] Cancelled: 3 folder(s) moved, 4 left in place.");
    EXPECT_EQ(cleanup_cancelled_line(0, 0), u"[Cleanup] Cancelled: 0 folder(s) moved, 0 left in place.");
}
