// The portable parts of the maintenance commands and the Slim command: names, the manifest
// format, the order of backup runs, the dialog's file list and every report line.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/report_texts.h"
#include "common/text.h"
#include "common/timestamp.h"
#include "maintenance/backup_store.h"
#include "maintenance/cache_cleanup.h"
#include "maintenance/settings_optimizer.h"
#include "report/action_progress.h"
#include "slim/slim_command.h"

using Lines = std::vector<std::u16string>;

// The two results are independent: the tag is whatever follows the last space, even for a folder
// that is not listed as a version. So "... 2024 (Copy)" is listed but tagged "(Copy)", while "...
// 2024_old" still yields "2024_old" and is turned away only by the listing check.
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
    // With no space to cut at, the whole name becomes the tag, so a run folder built from it still
    // has a part after the stamp.
    EXPECT_EQ(coreldraw_version_tag(u"NoSpaces"), u"NoSpaces");
    // The stamp has an underscore of its own, so a reader of run folder names cannot split at the
    // first one; clean_id_of has to undo exactly this joining.
    EXPECT_EQ(backup_run_folder_name(u"20240303_140509", u"2024"), u"20240303_140509_2024");
}

// The value comes from the clock, so only the shape can be checked: eight digits, an underscore,
// six digits. The fixed width matters because it makes plain text order of stamps the same as
// their order in time.
TEST(BackupStore, TimestampShape) {
    const std::u16string t = make_timestamp();
    // The loop runs to the string's own size and would pass on an empty one, so the length is
    // settled first.
    ASSERT_EQ(t.size(), 15u);
    for (size_t i = 0; i < t.size(); ++i) {
        if (i == 8) EXPECT_EQ(t[i], u'_');
        else EXPECT_TRUE(t[i] >= u'0' && t[i] <= u'9');
    }
}

// A manifest is UTF-8 with a byte-order mark and CRLF after each line, the last included. The
// empty line must survive both ways: a line's position says which backup subfolder it belongs to,
// so dropping it would shift the lines behind it onto the wrong folders.
TEST(BackupStore, ManifestBytesAndReadingBack) {
    const Lines lines = {u"C:\\Users\\ana\\AppData\\Roaming\\Corel\\CorelDRAW Graphics Suite 2024\\Temp", u"",
                         u"C:\\Users\\\u00e9l\u00e8ve\\\u6587\u4ef6"};
    const std::string bytes = format_manifest(lines);
    // The literal is split after the mark on purpose. A hex escape takes in as many hex digits as
    // follow, and the C of "C:" is one, so "\xBFC" would be read as a single escape.
    EXPECT_EQ(bytes, "\xEF\xBB\xBF" "C:\\Users\\ana\\AppData\\Roaming\\Corel\\CorelDRAW Graphics Suite 2024\\Temp\r\n"
                     "\r\n"
                     "C:\\Users\\\xC3\xA9l\xC3\xA8ve\\\xE6\x96\x87\xE4\xBB\xB6\r\n");
    EXPECT_EQ(parse_manifest(bytes), lines);
    // Without the mark, with LF only, and a last line without its ending.
    EXPECT_EQ(parse_manifest("a\n\nb"), (Lines{u"a", u"", u"b"}));
    // The final line ending closes the last line and does not open an empty one after it.
    EXPECT_EQ(parse_manifest("C:\\x\r\n"), (Lines{u"C:\\x"}));
    // Several carriage returns before the line feed are dropped together, so none ends up inside a
    // path.
    EXPECT_EQ(parse_manifest("a\r\r\n"), (Lines{u"a"}));
    // The mark alone counts as no lines at all, not as one empty line.
    EXPECT_TRUE(parse_manifest("\xEF\xBB\xBF").empty());
    // A line far beyond the 1,023 units a fixed buffer would hold stays one line.
    const std::u16string long_path(3000, u'x');
    EXPECT_EQ(parse_manifest(format_manifest({long_path, u"y"})), (Lines{long_path, u"y"}));
}

// One Clean makes one run folder per version, and these share an id: the stamp plus a "-2", "-3"
// suffix if the stamp was already taken. Restoring a Clean as a unit depends on this grouping, and
// picking the latest depends on the order of the groups.
TEST(BackupStore, CleansGroupTheirRunsNewestFirstWhateverTheEnumerationOrder) {
    // The id is what stands before the tag and its underscore. A "-2" suffix belongs to the id,
    // and an empty tag leaves only a trailing underscore to remove.
    EXPECT_EQ(clean_id_of(u"20240303_140509_2024"), u"20240303_140509");
    EXPECT_EQ(clean_id_of(u"20240303_140509-2_X7"), u"20240303_140509-2");
    EXPECT_EQ(clean_id_of(u"20240303_140509_"), u"20240303_140509");   // a version folder named "...Suite "
    // A name with no underscore is its own id, so a folder of another shape does not join the runs
    // of some Clean.
    EXPECT_EQ(clean_id_of(u"loose"), u"loose");

    // The two runs of the unsuffixed Clean are kept apart in this input, so grouping that only
    // looks at neighbours would fail.
    const std::vector<BackupClean> cleans = cleans_newest_first(
        {u"20240303_140509_X7", u".hidden", u"20240303_140509-10_2024", u"20250101_000000_2024", u"20240303_140509_2024",
         u"20231231_235959_2024", u"20240303_140509-2_2024", u"20240303_140509-2_X7", u"20240303_140509-9_2024"});
    std::vector<Lines> runs;
    for (const BackupClean& c : cleans) runs.push_back(c.runs);
    // Suffixes are compared as numbers: -10 is newer than -9, which is newer than -2, and the
    // unsuffixed id is the oldest of its second. Comparing them as text would put -9 and -2 ahead
    // of -10. Inside a group the runs go in name order, and the name starting with a dot is gone.
    EXPECT_EQ(runs, (std::vector<Lines>{{u"20250101_000000_2024"},
                                        {u"20240303_140509-10_2024"},
                                        {u"20240303_140509-9_2024"},
                                        {u"20240303_140509-2_2024", u"20240303_140509-2_X7"},
                                        {u"20240303_140509_2024", u"20240303_140509_X7"},
                                        {u"20231231_235959_2024"}}));
    EXPECT_EQ(cleans[3].id, u"20240303_140509-2");
    // A directory enumeration also returns these two entries; they must not turn into a Clean
    // without a real backup.
    EXPECT_TRUE(cleans_newest_first({u".", u".."}).empty());
}

// The bare stamp is used when no run folder carries it as its id; otherwise the suffix counts up
// from 2 until an id is free. Reusing an id would merge two Cleans into one group when they are
// restored.
TEST(BackupStore, AFreshCleanIdIsNeverTaken) {
    EXPECT_EQ(fresh_clean_id(u"20240303_140509", {}), u"20240303_140509");
    // Neither name takes the id: one is a second older, the other has one more digit right after
    // the stamp. A simple prefix test would wrongly match the second.
    EXPECT_EQ(fresh_clean_id(u"20240303_140509", {u"20240303_140508_2024", u"20240303_1405099_X7"}), u"20240303_140509");
    EXPECT_EQ(fresh_clean_id(u"20240303_140509", {u"20240303_140509_2024"}), u"20240303_140509-2");
    // An id counts as taken whichever version's run holds it. Here the bare stamp and -2 belong to
    // X7 and -3 to 2024, so the next free one is -4 for both.
    EXPECT_EQ(fresh_clean_id(u"20240303_140509", {u"20240303_140509_X7", u"20240303_140509-2_X7", u"20240303_140509-3_2024"}),
              u"20240303_140509-4");
    // A new one sorts before the ones it had to pass over.
    const std::u16string id = fresh_clean_id(u"20240303_140509", {u"20240303_140509_X7", u"20240303_140509-2_X7"});
    // The new id ends in -3 here. Its run is last in the input and must still come out in front,
    // or a restore would pick an older Clean.
    EXPECT_EQ(cleans_newest_first({u"20240303_140509_X7", u"20240303_140509-2_X7", id + u"_X7"}).front().id, id);
}

// An empty result means the path is refused. What is accepted comes back in one form, with a drive
// or share root, backslashes only, no dot segments and no trailing backslash except on a bare
// drive root, so two paths can be compared as text. Climbing above the root is refused, not
// clamped: in C:\a\..\..\b the first ".." removes a and the second has nothing left to remove. For
// a network path the server and share together are the root.
TEST(BackupStore, PathsAsWindowsReadsThem) {
    const struct {
        std::u16string_view path, normal;
    } cases[] = {
        {u"C:\\Users\\ana\\AppData", u"C:\\Users\\ana\\AppData"},
        {u"C:/Users//ana\\.\\AppData\\", u"C:\\Users\\ana\\AppData"},
        {u"C:\\Users\\ana\\..\\..\\Windows\\System32", u"C:\\Windows\\System32"},
        {u"C:\\a\\..\\..\\b", u""},   // above the root
        {u"C:\\", u"C:\\"},
        {u"C:\\..", u""},
        {u"\\\\?\\C:\\Users\\ana", u"C:\\Users\\ana"},
        {u"\\\\.\\C:\\Users\\ana", u"C:\\Users\\ana"},
        {u"\\\\?\\UNC\\server\\share\\x", u"\\\\server\\share\\x"},
        {u"\\\\server\\share\\a\\..\\b", u"\\\\server\\share\\b"},
        {u"\\\\server\\share\\..", u""},
        {u"\\\\server", u""},
        {u"\\\\..\\share\\x", u""},
        {u"\\\\?\\Volume{0a1b}\\x", u""},
        {u"C:relative", u""},
        {u"..\\..\\escape", u""},
        {u"\\rooted\\no\\drive", u""},
        {u"", u""},
    };
    for (const auto& c : cases) EXPECT_EQ(normalized_path(c.path), c.normal) << u16_to_ascii(c.path);
}

// What a manifest line may send a backup subfolder back to: the same cache folder of a
// CorelDRAW version of the run's tag, directly below %APPDATA%\Corel.
TEST(CleanupRestore, ManifestLinesThatMayBeRestored) {
    // The roaming folder is passed in, so the rules can be checked without asking the system for
    // the real one.
    const std::u16string roaming = u"C:\\Users\\ana\\AppData\\Roaming";
    const std::u16string v2024 = roaming + u"\\Corel\\CorelDRAW Graphics Suite 2024";
    // The index picks an entry of the cache table: 1 is \Crashpad\pending and 2 is \Temp in the
    // accepted rows. A line is accepted only if its folder is the one at that index, which is why
    // the same \Temp path is refused with index 3. The table has seven entries, so index 7 is just
    // past its end.
    const struct {
        const char* what;
        std::u16string line;
        size_t index;
        std::u16string_view tag;
        std::u16string target;   // empty: refused
    } cases[] = {
        {"as written", v2024 + u"\\Temp", 2, u"2024", v2024 + u"\\Temp"},
        {"other letter case", u"c:\\users\\ANA\\appdata\\roaming\\corel\\coreldraw graphics suite 2024\\TEMP", 2, u"2024",
         u"C:\\Users\\ana\\AppData\\Roaming\\Corel\\coreldraw graphics suite 2024\\Temp"},
        {"verbatim prefix", u"\\\\?\\" + v2024 + u"\\Crashpad\\pending", 1, u"2024", v2024 + u"\\Crashpad\\pending"},
        {"a detour that comes back", v2024 + u"\\Draw\\..\\Temp", 2, u"2024", v2024 + u"\\Temp"},
        {"another index's folder", v2024 + u"\\Temp", 3, u"2024", u""},
        {"another version's folder", roaming + u"\\Corel\\CorelDRAW Graphics Suite X7\\Temp", 2, u"2024", u""},
        {"a folder that is no version", roaming + u"\\Corel\\Fonts\\Temp", 2, u"Fonts", u""},
        {"a version renamed aside", roaming + u"\\Corel\\CorelDRAW Graphics Suite 2024_old\\Temp", 2, u"2024_old", u""},
        {"a short 8.3 name", roaming + u"\\Corel\\CORELD~1\\Temp", 2, u"2024", u""},
        {"a name Windows would cut", roaming + u"\\Corel\\CorelDRAW Graphics Suite 2024 .\\Temp", 2, u".", u""},
        {"a stream", v2024 + u"\\Temp:evil", 2, u"2024", u""},
        {"deeper inside", v2024 + u"\\Sub\\Temp", 2, u"2024", u""},
        {"relative", u"..\\..\\escape", 2, u"2024", u""},
        {"the system", u"C:\\Windows\\System32\\Temp", 2, u"2024", u""},
        {"out of Corel", roaming + u"\\Corel\\..\\..\\..\\x", 2, u"2024", u""},
        {"up and back down elsewhere", v2024 + u"\\..\\..\\..\\Local\\Corel\\CorelDRAW Graphics Suite 2024\\Temp", 2,
         u"2024", u""},
        {"another drive", u"D:\\Users\\ana\\AppData\\Roaming\\Corel\\CorelDRAW Graphics Suite 2024\\Temp", 2, u"2024", u""},
        {"a share", u"\\\\server\\c$\\Users\\ana\\AppData\\Roaming\\Corel\\CorelDRAW Graphics Suite 2024\\Temp", 2,
         u"2024", u""},
        {"the device namespace elsewhere", u"\\\\.\\PhysicalDrive0", 2, u"2024", u""},
        {"an index past the table", v2024 + u"\\Temp", 7, u"2024", u""},
        {"empty", u"", 2, u"2024", u""},
    };
    // An accepted target is put together anew and not copied from the line. In the row with other
    // letter case the roaming part, "Corel" and "Temp" come back in their own spelling, and only
    // the version folder keeps the spelling of the line.
    for (const auto& c : cases) EXPECT_EQ(restore_target_for(c.line, c.index, roaming, c.tag), c.target) << c.what;
}
// The function builds the lines for one version and adds its freed bytes to a total that the
// caller carries from version to version; the summary is then made from that total alone.
TEST(CleanupReport, VersionLinesSkipsAndSummary) {
    CacheCleanupResult r;
    r.ok = true;
    r.moved = {u"Crash reports (2022+)", u"CDR temp files"};
    r.bytes_freed = 1023;
    // Three kinds of skip, told apart in the output. A folder that is not present gives no line, a
    // failed move without an error text is reported as in use, and a failed move with a text shows
    // that text in the error tone.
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
    // The choice between the two summaries rests on the byte count, so zero bytes is the only
    // total that reads as nothing to clean.
    EXPECT_EQ(cleanup_summary_line(0), u"[Cleanup] Nothing to clean (caches empty, or CDR is holding them).");

    // Nothing moved: no version line; only the reason shows.
    CacheCleanupResult none;
    // This reason concerns the whole version and not one cache folder, so it is built directly and
    // its text stands without a folder label. The comparison goes through texts() and therefore
    // leaves the tone unchecked.
    none.skipped = {{u"Failed to create backup directory", SkipReason::Failed}};
    EXPECT_EQ(texts(cleanup_version_lines(u"CorelDRAW Graphics Suite X7", none, total)),
              (Lines{u"      Skipped Failed to create backup directory"}));
    // The total still holds the first version's 1,023 bytes: a version that freed nothing adds
    // nothing and does not reset it.
    EXPECT_EQ(total, 1023u);
    EXPECT_EQ(cleanup_found_line(2), u"[Cleanup] Found 2 CDR version(s), cleaning...");
    EXPECT_EQ(cleanup_no_versions_line(), u"[Cleanup] No installed CDR version found.");
}

TEST(CleanupReport, TargetsAndRestoreLines) {
    // Size and order of this table are part of the backup format, because a manifest line is
    // checked against the entry at its own index. Reordering the entries would make lines of
    // existing backups fail that check and be refused.
    ASSERT_EQ(cache_targets().size(), 7u);
    EXPECT_EQ(cache_targets()[0].relative_path, u"\\Crashpad\\reports");
    EXPECT_EQ(cache_targets()[6].label, u"Plugin unpack cache (2017+)");
    EXPECT_EQ(restore_no_backup_line(), u"[Restore] No backup available.");
    EXPECT_EQ(restore_all_done_line(), u"[Restore] Nothing left to restore: every cleanup in the backup has been restored.");
    const std::u16string run = u"C:\\b\\20240303_140509_2024";
    RunRestore restored;
    restored.restored = true;
    // Success names the run folder in either case, so the flag changes nothing here; it only
    // matters for the failure lines below.
    for (bool several : {false, true})
        EXPECT_EQ(restore_run_lines(run, restored, several),
                  (std::vector<ReportLine>{{u"[Restore] Restored from C:\\b\\20240303_140509_2024."}}));
    RunRestore no_manifest;
    no_manifest.error = kManifestNotFound;
    EXPECT_EQ(restore_run_lines(run, no_manifest, false),
              (std::vector<ReportLine>{{u"[Restore] Backup manifest.txt not found", LineTone::Error}}));
    // One of several runs of a Clean says which.
    EXPECT_EQ(restore_run_lines(run, no_manifest, true),
              (std::vector<ReportLine>{
                  {u"[Restore] C:\\b\\20240303_140509_2024: Backup manifest.txt not found", LineTone::Error}}));
    RunRestore nothing;
    // Refusals are printed before the closing line, each as a warning. Having nothing to restore
    // is an ordinary outcome and keeps the default tone, unlike the missing manifest above, which
    // is an error.
    nothing.error = kNothingToRestore;
    nothing.refusals = {restore_refused_line(run + u"\\manifest.txt", 2, u"C:\\Windows", false),
                        restore_refused_folder_line(run + u"\\4")};
    EXPECT_EQ(restore_run_lines(run, nothing, false),
              (std::vector<ReportLine>{
                  {u"[Restore] Refused line 3 of C:\\b\\20240303_140509_2024\\manifest.txt: C:\\Windows (not a CorelDRAW "
                   u"cache folder of this backup)",
                   LineTone::Warning},
                  {u"[Restore] Refused C:\\b\\20240303_140509_2024\\4: a link or a file, not a folder of the backup",
                   LineTone::Warning},
                  {u"[Restore] Nothing to restore (target folders may already exist again)"}}));
    // The last argument picks the reason: true for a path reached through a link, false for one
    // that is no cache folder of this backup.
    EXPECT_EQ(restore_refused_line(u"m", 0, u"x", true).text, u"[Restore] Refused line 1 of m: x (reached through a link)");
    // A link is neither in use nor a failure: it is left alone on purpose.
    CacheCleanupResult linked;
    // With nothing moved there is no "moved" line, so this warning is the only trace of the folder
    // in the report.
    linked.skipped = {cleanup_link_skip(u"CDR temp files")};
    uint64_t total = 0;
    EXPECT_EQ(cleanup_version_lines(u"CorelDRAW Graphics Suite 2024", linked, total),
              (std::vector<ReportLine>{{u"      Skipped CDR temp files: a link, or reached through one - left in place, "
                                        u"its target untouched",
                                        LineTone::Warning}}));
}

TEST(SettingsReport, CommandLineBackupFileAndLines) {
    EXPECT_EQ(settings_key_path(u"18.0"), u"Software\\Corel\\CorelDRAW\\18.0");
    // The version is part of the file name because all versions handled in one go may share a
    // stamp. The optional last argument is the attempt: 2 adds "-2", which gives a second export
    // with the same stamp a name of its own.
    EXPECT_EQ(settings_backup_file(u"C:\\U\\Tovrin", u"20240303_140509", u"18.0"),
              u"C:\\U\\Tovrin\\regbackup\\settings_20240303_140509_18.0.reg");
    EXPECT_EQ(settings_backup_file(u"C:\\U\\Tovrin", u"20240303_140509", u"18.0", 2),
              u"C:\\U\\Tovrin\\regbackup\\settings_20240303_140509_18.0-2.reg");
    // The backup path is quoted and never reaches a shell, so %...% and & stay literal.
    EXPECT_EQ(reg_export_command_line(u"C:\\windows\\system32\\reg.exe", u"18.0", u"C:\\100%x%\\a&b\\s.reg"),
              u"\"C:\\windows\\system32\\reg.exe\" export \"HKCU\\Software\\Corel\\CorelDRAW\\18.0\" "
              u"\"C:\\100%x%\\a&b\\s.reg\" /y");

    SettingsResult ok;
    ok.ok = true;
    ok.backup_file = u"C:\\U\\Tovrin\\regbackup\\settings_20240303_140509_18.0.reg";
    // These texts come without the word "Adjusted"; the report adds it along with the indentation.
    ok.adjusted = {undo_adjusted_text(100), std::u16string(kWelcomeText)};
    SettingsResult failed;
    failed.error = kCannotOpenKey;
    // The restart hint comes once, after the last version, and one adjusted version is enough for
    // it even if a later one failed. A failed version prints its heading and its error but no
    // backup line.
    EXPECT_EQ(settings_report_lines({{u"18.0", ok}, {u"24.0", failed}}),
              (std::vector<ReportLine>{
                  {u"[Settings] CorelDRAW 18.0", LineTone::Heading},
                  {u"[Settings] Registry backup: C:\\U\\Tovrin\\regbackup\\settings_20240303_140509_18.0.reg"},
                  {u"    Adjusted Undo levels 100 -> 30"},
                  {u"    Adjusted Welcome screen disabled"},
                  {u"[Settings] CorelDRAW 24.0", LineTone::Heading},
                  {u"[Settings] Cannot open CDR settings key (that version may not be installed)", LineTone::Error},
                  {u"[Settings] Restart CDR to take effect."}}));
    // Nothing adjusted anywhere: no restart hint.
    EXPECT_EQ(texts(settings_report_lines({{u"24.0", failed}})),
              (Lines{u"[Settings] CorelDRAW 24.0", u"[Settings] Cannot open CDR settings key (that version may not be installed)"}));
    // An empty list is a case of its own: with no version there is no heading to put an error
    // under, so one warning explains the whole run.
    EXPECT_EQ(settings_report_lines({}),
              (std::vector<ReportLine>{{u"[Settings] No CorelDRAW settings found: HKCU\\Software\\Corel\\CorelDRAW holds no "
                                        u"version key. Nothing was changed.",
                                        LineTone::Warning}}));
}

// A version key is digits, one dot, digits, with nothing before or after and neither side empty. A
// major part of ten digits is refused too. Names that fail here are left out of the ordered list,
// and so their settings are not touched.
TEST(SettingsReport, VersionKeysAndTheirOrder) {
    const struct {
        std::u16string_view name;
        bool version;
    } cases[] = {{u"18.0", true}, {u"24.5", true}, {u"9.0", true},    {u"100.0", true}, {u"18", false},
                 {u"18.", false}, {u".0", false},  {u"18.0.1", false}, {u"Shared", false}, {u"18.0_old", false},
                 {u"x18.0", false}, {u"", false},  {u"1234567890.0", false}};
    for (const auto& c : cases) EXPECT_EQ(is_settings_version_key(c.name), c.version) << u16_to_ascii(c.name);
    // Both parts are compared as whole numbers. 18.9 therefore comes before 18.10, and 9.0 comes
    // first although it would be last as text.
    EXPECT_EQ(settings_versions_in_order({u"24.0", u"Shared", u"100.0", u"9.0", u"18.0", u"18.10", u"18.9"}),
              (Lines{u"9.0", u"18.0", u"18.9", u"18.10", u"24.0", u"100.0"}));
}

// A dialog buffer as GetOpenFileNameW leaves it: strings ended by NUL, then the rest zeros.
std::u16string dialog_buffer(std::initializer_list<std::u16string_view> strings, size_t size = 64) {
    std::u16string b;
    // Each string is followed by its own NUL, as in the real buffer.
    for (auto s : strings) (b += s) += u'\0';
    // Growing to at least one unit beyond the strings gives the second NUL that closes the list,
    // even when the strings fill the requested size. The resize can therefore not cut anything
    // off.
    b.resize(std::max(size, b.size() + 1), u'\0');
    return b;
}

// The meaning of the first string depends on whether a second one follows: alone it is the full
// path of the one chosen file, otherwise it is the folder for the names after it.
TEST(SlimCommand, DialogFileList) {
    EXPECT_EQ(parse_dialog_file_list(dialog_buffer({u"D:\\art\\logo.cdr"})), (Lines{u"D:\\art\\logo.cdr"}));
    EXPECT_EQ(parse_dialog_file_list(dialog_buffer({u"D:\\art", u"a.cdr", u"b b.cdr"})),
              (Lines{u"D:\\art\\a.cdr", u"D:\\art\\b b.cdr"}));
    // A drive root already ends in a backslash, so joining must not add another.
    EXPECT_EQ(parse_dialog_file_list(dialog_buffer({u"D:\\", u"a.cdr", u"b.cdr"})), (Lines{u"D:\\a.cdr", u"D:\\b.cdr"}));
    EXPECT_TRUE(parse_dialog_file_list(dialog_buffer({})).empty());
    // Nothing is read past the buffer, even without the closing NULs.
    EXPECT_EQ(parse_dialog_file_list(std::u16string_view(u"D:\\art\0a.cdr", 12)), (Lines{u"D:\\art\\a.cdr"}));
    EXPECT_EQ(parse_dialog_file_list(std::u16string_view(u"D:\\x.cdr", 8)), (Lines{u"D:\\x.cdr"}));
}

// The tip speaks of slimmed files, so a batch that slimmed none ends with the summary alone.
TEST(SlimCommand, BatchEmitsEachFileThenTheSummary) {
    std::vector<Lines> emitted;
    // Neither path exists, so both files fail on reading and no real document is needed. The
    // callback runs once per file and once more for the summary, which makes three entries.
    slim_batch({u"/nonexistent/tovrin/one.cdr", u"/nonexistent/tovrin/two.cdr"},
               [&](std::vector<ReportLine>&& lines) { emitted.push_back(texts(lines)); });
    // Stops the test here if the count is wrong, since the lines below index all three entries.
    ASSERT_EQ(emitted.size(), 3u);
    EXPECT_EQ(emitted[0], (Lines{u"[Slim] one.cdr: Cannot read file"}));
    EXPECT_EQ(emitted[1], (Lines{u"[Slim] two.cdr: Cannot read file"}));
    EXPECT_EQ(emitted[2],
              (Lines{u"[Slim] Done: succeeded 0 / already clean 0 / failed or skipped 2. Backups are .tovrinbak files "
                     u"next to originals."}));
}

TEST(SlimCommand, LongNamesAreNotCut) {
    const std::u16string name(400, u'n');
    std::vector<Lines> emitted;
    slim_batch({u"/nonexistent/" + name + u".cdr"}, [&](std::vector<ReportLine>&& lines) { emitted.push_back(texts(lines)); });
    // Using at() turns a missing entry into an exception that fails the test, where plain indexing
    // would be undefined.
    EXPECT_EQ(emitted.at(0).at(0), u"[Slim] " + name + u".cdr: Cannot read file");
}

namespace {

// The sink is a plain function that receives only the progress record, so what it collects and
// when it cancels must live outside the fixture.
std::vector<Progress> g_progress;
size_t g_cancel_at = 0;   // the file whose progress asks for the cancel (1 = first); 0: never
// The record is stored before the cancel is requested, so the file that triggers the cancel is
// still in the list. Indexes start at 1, which leaves 0 free to mean no cancel.
void note_progress(const Progress& p) {
    g_progress.push_back(p);
    if (p.index == g_cancel_at) request_cancel();
}

// The sink and the cancel request are shared by the whole process. They are reset on both sides of
// a test because a leftover request would make the next batch stop before its first file, and a
// leftover sink would go on recording for unrelated tests.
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
    // Keeps the lines of each callback together as one entry, so a test can count the callbacks as
    // well as read the texts.
    std::vector<Lines> run(const Lines& paths) {
        std::vector<Lines> emitted;
        slim_batch(paths, [&](std::vector<ReportLine>&& lines) { emitted.push_back(texts(lines)); });
        return emitted;
    }
};

const Lines kThree = {u"/nonexistent/tovrin/a.cdr", u"/nonexistent/tovrin/b.cdr", u"/nonexistent/tovrin/c.cdr"};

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
    // Three files and the summary; announcements go to the sink and add no report lines.
    EXPECT_EQ(emitted.size(), 4u);
}

TEST_F(SlimBatchProgress, ACancelStopsBeforeTheNextFile) {
    g_cancel_at = 2;   // asked for while the second file is slimmed: it is finished, the third is left
    const std::vector<Lines> emitted = run(kThree);
    // The third file is not even announced, so the cancel is checked before the announcement and
    // not between it and the work.
    EXPECT_EQ(g_progress.size(), 2u);
    ASSERT_EQ(emitted.size(), 4u);
    EXPECT_EQ(emitted[1], (Lines{u"[Slim] b.cdr: Cannot read file"}));
    EXPECT_EQ(emitted[2], (Lines{u"[Slim] Cancelled: 2 of 3 files done, 1 left untouched."}));
    // The cancelled line does not replace the summary. The summary counts the two files that were
    // tried, and the untouched third appears in none of its figures.
    EXPECT_EQ(emitted[3], (Lines{u"[Slim] Done: succeeded 0 / already clean 0 / failed or skipped 2. Backups are "
                                 u".tovrinbak files next to originals."}));
}

TEST_F(SlimBatchProgress, ACancelBeforeTheFirstFileTouchesNone) {
    // The batch honours a request made before it started and does not clear it on its own, so
    // whoever starts a batch has to clear an old request first.
    request_cancel();
    const std::vector<Lines> emitted = run(kThree);
    EXPECT_TRUE(g_progress.empty());
    // Only the cancelled line and the summary are left, because no file was reached.
    ASSERT_EQ(emitted.size(), 2u);
    EXPECT_EQ(emitted[0], (Lines{u"[Slim] Cancelled: 0 of 3 files done, 3 left untouched."}));
}

TEST(CacheCleanup, CancelledLine) {
    // The first number is what was moved and the second what stayed. Both are printed even when
    // they are zero.
    EXPECT_EQ(cleanup_cancelled_line(3, 4), u"[Cleanup] Cancelled: 3 folder(s) moved, 4 left in place.");
    EXPECT_EQ(cleanup_cancelled_line(0, 0), u"[Cleanup] Cancelled: 0 folder(s) moved, 0 left in place.");
}
