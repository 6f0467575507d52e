// The per-file pipeline and its report lines, on small documents built here.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "common/report_texts.h"
#include "report/action_progress.h"
#include "slim/cdr_analysis.h"
#include "slim/file_steps.h"
#include "slim/slim_command.h"
#include "slim/slim_document.h"
#include "slim/slim_report.h"
#include "slim/zip_archive.h"
#include "slim_test_util.h"

namespace fs = std::filesystem;

namespace {

// Matches on the last extension alone, whatever timestamp stands before it. Directory order is
// unspecified, so a caller checks the count before it relies on an index.
std::vector<std::string> backups_in(const TempDir& dir) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir.path))
        if (e.path().extension() == ".tovrinbak") found.push_back(e.path().string());
    return found;
}

// Narrows each UTF-16 unit to one char, which is exact for ASCII text only; the paths and messages
// compared here must stay within it.
std::string ascii(const std::u16string& s) { return std::string(s.begin(), s.end()); }

}  // namespace

TEST(SlimFile, WholeFileIsLoadedAsItIs) {
    TempDir dir;
    const Bytes content = build_document({});
    write_file(dir.file("doc.cdr"), content);
    write_file(dir.file("empty.cdr"), {});
    DocumentFile file = open_document(u16(dir.file("doc.cdr")));
    ASSERT_TRUE(file.is_open());
    // The buffer takes its length from file.size, so the comparison with content also checks the
    // size recorded on opening.
    Bytes read(file.size);
    EXPECT_TRUE(read_document(file, 0, read));
    EXPECT_EQ(read, content);
    DocumentFile moved = std::move(file);
    // The move must hand over the open file: the source reports itself closed and the target can
    // still read from the start.
    EXPECT_FALSE(file.is_open());
    EXPECT_TRUE(read_document(moved, 0, read));
    EXPECT_EQ(read, content);
    // An empty file exists but gets the same answer as a missing one, while a folder has a problem
    // value of its own.
    const std::pair<const char*, FileProblem> refused[] = {
        {"empty.cdr", FileProblem::CannotRead}, {"missing.cdr", FileProblem::CannotRead}, {"", FileProblem::NotRegular}};
    for (const auto& [name, problem] : refused) {
        SCOPED_TRACE(name);
        const DocumentFile none = open_document(u16(dir.file(name)));   // "" is the folder itself
        EXPECT_FALSE(none.is_open());
        EXPECT_EQ(none.problem, problem);
    }
}

TEST(SlimFile, LargeReplacementIsWrittenWhole) {
    // Several pieces and a tail that is not a whole block.
    TempDir dir;
    const std::string path = dir.file("large.cdr");
    write_file(path, bytes_of("old content"));
    // That is 9,441,404 bytes: 2305 whole blocks of 4096 and 124 bytes over.
    Bytes large((size_t(9) << 20) + 4097 + 123);
    // Each byte is bits 13 to 20 of the product, so the pattern repeats only every 2 MiB, and a
    // block shifted by less than that shows up in the comparison.
    for (size_t i = 0; i < large.size(); ++i) large[i] = uint8_t(i * 2654435761u >> 13);
    ASSERT_TRUE(write_file_replacing(u16(path), large));
    EXPECT_EQ(read_file(path), large);
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path)) ++files;
    // Only the replaced file itself may remain: this call makes no backup, and whatever it writes
    // through must be gone.
    EXPECT_EQ(files, 1u);
}

TEST(SlimFile, SlimsAWholeDocument) {
    TempDir dir;
    const std::string path = dir.file("logo.cdr");
    // The default parts hold two views, two colour styles and two previews; the counts expected
    // below rest on that.
    const Bytes original = build_document({});
    write_file(path, original);
    const SlimResult r = slim_cdr_file(u16(path), SlimOptions{});
    ASSERT_TRUE(r.ok) << ascii(r.error);
    EXPECT_FALSE(r.already_clean);
    EXPECT_EQ(r.views_removed, 2u);
    EXPECT_EQ(r.colors_cleared, 2u);
    EXPECT_EQ(r.previews_removed, 2u);
    EXPECT_EQ(r.size_before, original.size());
    const Bytes now = read_file(path);
    EXPECT_EQ(r.size_after, now.size());
    // Backup: <path>.<15-character timestamp>.tovrinbak, byte for byte the original.
    ASSERT_EQ(backups_in(dir).size(), 1u);
    EXPECT_EQ(ascii(r.backup_path), backups_in(dir)[0]);
    // One dot, then 15 characters (8 date digits, an underscore, 6 time digits), then the 10 of
    // ".tovrinbak".
    EXPECT_EQ(r.backup_path.size(), path.size() + 1 + 15 + 10);
    EXPECT_EQ(read_file(ascii(r.backup_path)), original);
    // The backup is a file of its own: later changes of the document leave it alone.
    write_file(path, bytes_of("edited in place"));
    EXPECT_EQ(read_file(ascii(r.backup_path)), original);
    // Puts the slimmed bytes back, because the analysis below reads the document from disk again.
    write_file(path, now);

    const CdrAnalysis after = analyze_cdr_file(u16(path));
    ASSERT_TRUE(after.ok);
    EXPECT_EQ(after.views, 0u);
    EXPECT_EQ(after.color_styles, 0u);
    EXPECT_EQ(after.previews, 0u);
    ZipArchive zip;
    ASSERT_TRUE(zip.open(now).ok);
    // Clearing keeps the colors element and leaves one empty page in it; the XML declaration
    // before it is untouched.
    EXPECT_EQ(text_of(zip.read_entry(u"color/docPalette.xml")), "<?xml version=\"1.0\"?><palette><colors><page></page></colors></palette>");
    EXPECT_TRUE(verify_repacked_archive(now).ok);
    // No temporary file is left behind.
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path)) ++files;
    EXPECT_EQ(files, 2u);
}

TEST(SlimFile, OutcomesOfSmallDocuments) {
    TempDir dir;
    // Already clean: nothing is written and no backup is made.
    const std::string clean = dir.file("clean.cdr");
    DocParts none;
    // The later cases copy this empty set and switch on just the parts they are about, so any
    // other count must come out as zero.
    none.views = none.colors = none.previews = 0;
    write_file(clean, build_document(none));
    SlimResult r = slim_cdr_file(u16(clean), SlimOptions{});
    // A clean document is a success with a flag, not a failure: ok stays true.
    EXPECT_TRUE(r.ok && r.already_clean);
    EXPECT_EQ(r.size_after, r.size_before);
    EXPECT_TRUE(backups_in(dir).empty());

    // Previews only: document data keeps its compressed form.
    const std::string previews = dir.file("previews.cdr");
    DocParts only_previews = none;
    only_previews.previews = 2;
    write_file(previews, build_document(only_previews));
    ZipArchive before;
    // Loaded before the run, which replaces the file on disk; the old stored bytes are needed for
    // the comparison below.
    ASSERT_TRUE(before.open(read_file(previews)).ok);
    r = slim_cdr_file(u16(previews), SlimOptions{});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.previews_removed, 2u);
    EXPECT_EQ(r.views_removed + r.colors_cleared, 0u);
    ZipArchive after;
    ASSERT_TRUE(after.open(read_file(previews)).ok);
    const ZipEntry* root_before = before.find_live(u"content/root.dat");
    const ZipEntry* root_after = after.find_live(u"content/root.dat");
    ASSERT_TRUE(root_before && root_after);
    EXPECT_EQ(root_after->method, 8);
    // Compares the compressed bytes, not the decoded content: data that was deflated anew could
    // decode to the same content and still differ here.
    EXPECT_TRUE(std::ranges::equal(before.stored_bytes(*root_before), after.stored_bytes(*root_after)));
    EXPECT_EQ(after.list_names().size(), 3u);

    // A palette without a colors element keeps its bytes.
    const std::string no_element = dir.file("noelement.cdr");
    DocParts styles = none;
    styles.colors = 2;
    styles.palette_has_colors_element = false;
    // The one view gives the run something to remove, so the zero in colors_cleared comes from a
    // document that was really slimmed and not from one taken as already clean.
    styles.views = 1;
    write_file(no_element, build_document(styles));
    r = slim_cdr_file(u16(no_element), SlimOptions{});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.colors_cleared, 0u);
    EXPECT_EQ(r.views_removed, 1u);
}

TEST(SlimFile, FailuresLeaveTheDocumentAlone) {
    TempDir dir;
    struct Case {
        const char* what;
        Bytes content;
        std::u16string error;
    };
    const std::vector<Case> cases = {
        {"legacy", riff("CDR9", {chunk("data", bytes_of("x"))}),
         u"Legacy format file (a bare RIFF file of CorelDRAW X3 or earlier): not supported yet. Re-save as X6+ in CDR first"},
        {"text", bytes_of("hello"), u"Not a recognizable CDR file (neither ZIP container nor legacy RIFF)"},
        {"empty", {}, u"Cannot read file"},
        // Previews to remove, but no document data: the repack fails verification.
        {"no document data", build_zip({{"mimetype", bytes_of("x")}, {"previews/p.png", bytes_of("png")}}),
         u"Repack verification failed: riffData.cdr not found. File not modified, backup kept."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case name becomes the file name, so each case has a document, and possibly a backup,
        // of its own in the shared folder.
        const std::string path = dir.file(std::string(c.what) + ".cdr");
        write_file(path, c.content);
        const SlimResult r = slim_cdr_file(u16(path), SlimOptions{});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(read_file(path), c.content);
        // An empty path means that no backup was kept, so there is nothing more to check. The case
        // that fails verification does keep one, as its message says.
        if (r.backup_path.empty()) continue;
        // A kept backup does not follow later changes of the document.
        write_file(path, bytes_of("edited in place"));
        EXPECT_EQ(read_file(ascii(r.backup_path)), c.content);
    }
}

TEST(SlimFile, ExistingBackupIsNeverOverwritten) {
    TempDir dir;
    const std::string path = dir.file("doc.cdr");
    const Bytes original = build_document({});
    write_file(path, original);
    // Occupy every backup name the next seconds can produce, so the copy must fail.
    std::vector<std::string> taken;
    const std::time_t now = std::time(nullptr);
    // Takes five names, for now up to now + 4 seconds. The run has to choose its backup name
    // within that span, as a later second would give a free name and the copy would succeed.
    for (std::time_t t = now; t < now + 5; ++t) {
        char stamp[32];
        // Must spell the stamp exactly as slimming does, in local time, or the names would not
        // collide.
        std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", std::localtime(&t));
        taken.push_back(path + "." + stamp + ".tovrinbak");
        write_file(taken.back(), bytes_of("older backup"));
    }
    const SlimResult r = slim_cdr_file(u16(path), SlimOptions{});
    EXPECT_FALSE(r.ok);
    // A taken name is an error; no second name is tried.
    EXPECT_EQ(r.error, u"Backup failed (target not writable), aborted. File not modified.");
    EXPECT_EQ(read_file(path), original);
    for (const auto& name : taken) EXPECT_EQ(text_of(read_file(name)), "older backup");
    // The new content, written while the backup was being attempted, is gone again.
    for (const auto& e : fs::directory_iterator(dir.path))
        EXPECT_EQ(e.path().string().find(".tovrintmp"), std::string::npos) << e.path();
}

TEST(SlimFile, ReadOnlyFolderFailsWithTheBackupError) {
    if (geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    TempDir dir;
    const std::string path = dir.file("doc.cdr");
    const Bytes original = build_document({});
    write_file(path, original);
    // Without write permission the folder can still be listed and the document opened, but no file
    // can be created in it. The document's own permissions stay as they were, so the refusal comes
    // from the folder.
    fs::permissions(dir.path, fs::perms::owner_read | fs::perms::owner_exec);
    const SlimResult r = slim_cdr_file(u16(path), SlimOptions{});
    // Deleting files needs write permission on their folder, so it is given back as soon as the
    // run is over.
    fs::permissions(dir.path, fs::perms::owner_all);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, u"Backup failed (target not writable), aborted. File not modified.");
    EXPECT_EQ(read_file(path), original);
}

TEST(SlimReport, LinesInReportOrder) {
    TempDir dir;
    const std::string path = dir.file("art.cdr");
    write_file(path, build_document({}));
    const std::string legacy = dir.file("old.cdr");
    write_file(legacy, riff("CDR9", {}));
    // One set of counters runs through all five calls below. The dry run adds nothing; the others
    // add one success, one clean file and two failed or skipped (the legacy file and the missing
    // one).
    SlimCounters counters;
    // With true only the check line is made and the document stays as it is: the next call still
    // finds two views to remove.
    auto dry = slim_file_report(u16(path), true, counters);
    ASSERT_EQ(dry.size(), 1u);
    const std::string check = ascii(dry[0].text);
    // rfind with position 0 can match only at the start, so this tests a prefix. The size of
    // root.dat that follows is left open.
    EXPECT_EQ(check.rfind("[Check] art.cdr: views 2 | color styles 2 | previews 2 (0.6KB) | root.dat ", 0), 0u) << check;
    auto lines = slim_file_report(u16(path), false, counters);
    ASSERT_EQ(lines.size(), 2u);
    // The real run opens with the very line the dry run gave, text and tone alike, since it
    // describes the document before slimming.
    EXPECT_EQ(lines[0], dry[0]);
    EXPECT_EQ(ascii(lines[1].text).rfind("  [OK] art.cdr: ", 0), 0u);
    EXPECT_NE(ascii(lines[1].text).find("KB (views 2 removed, colors 2 cleared, previews 2 removed)"), std::string::npos);
    EXPECT_EQ(lines[1].tone, LineTone::Ok);
    // Depends on the call before it: the same path now holds the slimmed document, so this run
    // finds nothing to do.
    lines = slim_file_report(u16(path), false, counters);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(ascii(lines[1].text), "[Slim] art.cdr: already clean, nothing to do.");
    lines = slim_file_report(u16(legacy), false, counters);
    // A legacy file's check line counts the views it keeps.
    EXPECT_EQ(texts(lines), (std::vector<std::u16string>{
                                u"[Check] old.cdr: views 0 | color styles 0 | previews 0 (0.0KB) | root.dat 0.0KB",
                                u"[Slim] old.cdr: old format (a bare RIFF file of CorelDRAW X3 or earlier, not a ZIP "
                                u"document). Skipped - save as X6+ first."}));
    EXPECT_EQ(slim_file_report(u"/no/such.cdr", false, counters)[0],
              (ReportLine{u"[Slim] such.cdr: Cannot read file", LineTone::Error}));
    EXPECT_EQ(counters.succeeded, 1u);
    EXPECT_EQ(counters.already_clean, 1u);
    EXPECT_EQ(counters.failed_or_skipped, 2u);
    EXPECT_EQ(slim_summary_line(counters),
              u"[Slim] Done: succeeded 1 / already clean 1 / failed or skipped 2. Backups are .tovrinbak files next to originals.");
    EXPECT_EQ(texts(slim_summary_lines(counters)), (std::vector<std::u16string>{slim_summary_line(counters), slim_tip_line()}));

    SlimResult failed;
    failed.error = u"Cannot read file";
    EXPECT_EQ(slim_result_line(u"x.cdr", failed), (ReportLine{u"[Slim] x.cdr failed: Cannot read file", LineTone::Error}));
    SlimResult ok;
    ok.ok = true;
    // Sizes are shown in units of 1024 bytes: 2048 gives 2.0KB and 1536 gives 1.5KB. The three
    // counts differ so that a swapped pair would show in the text.
    ok.size_before = 2048, ok.size_after = 1536, ok.views_removed = 3, ok.colors_cleared = 4, ok.previews_removed = 5;
    EXPECT_EQ(slim_result_line(u"x.cdr", ok).text,
              u"  [OK] x.cdr: 2.0KB -> 1.5KB (views 3 removed, colors 4 cleared, previews 5 removed)");
    // A very long name is kept whole.
    const std::u16string long_name(600, u'n');
    // The line adds its fixed text to the name, so it must exceed 600 units; a shortened name
    // could fall below that.
    EXPECT_GT(slim_check_line(long_name, CdrAnalysis{}).size(), 600u);
    // A backslash separates folders here just as the slash does in the /no/such.cdr case above.
    EXPECT_EQ(slim_display_name(u"D:\\art\\logo.cdr"), u"logo.cdr");
}

namespace {

// The sink below is a plain function with no state of its own, so the reports gather here. Nothing
// locks the vector: reports must not arrive on two threads at once.
std::vector<Progress> g_batch_progress;
void note_batch_progress(const Progress& p) { g_batch_progress.push_back(p); }

}  // namespace

TEST(SlimBatch, ProgressFollowsTheBytesOfTheFileBeingSlimmed) {
    TempDir dir;
    const std::string path = dir.file("art.cdr");
    write_file(path, build_document({}));
    g_batch_progress.clear();
    // Setting a sink returns the one in place before; it is put back after the batch so that later
    // tests do not add to the list.
    const ProgressSink before = set_progress_sink(note_batch_progress);
    // The report lines are dropped, as only the progress matters here.
    slim_batch({u16(path)}, [](std::vector<ReportLine>&&) {});
    set_progress_sink(before);
    // Has to stop the test when it fails: front() and back() need a filled vector, and 0 and 100
    // must be two separate reports.
    ASSERT_GE(g_batch_progress.size(), 2u);
    EXPECT_EQ(g_batch_progress.front().percent, 0u);
    EXPECT_EQ(g_batch_progress.back().percent, 100u);
    for (size_t i = 0; i < g_batch_progress.size(); ++i) {
        EXPECT_EQ(g_batch_progress[i].kind, ProgressKind::SlimFile);
        EXPECT_EQ(g_batch_progress[i].name, u"art.cdr");
        // Files are counted from 1, so a batch of one is file 1 of 1 in every report.
        EXPECT_EQ(g_batch_progress[i].index, 1u);
        EXPECT_EQ(g_batch_progress[i].count, 1u);
        if (i > 0) {
            // Strictly greater: a report that repeats the last percentage, such as 0, 40, 40,
            // would fail, as would one that falls back.
            EXPECT_GT(g_batch_progress[i].percent, g_batch_progress[i - 1].percent);
        }
    }
}
