// The Slim command from the dialog to the summary, on a batch of small documents built
// here; the dialog and the question are answered through their seams.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "common/ask_win32.h"
#include "common/ui_thread_win32.h"
#include "slim/slim_command_win32.h"
#include "test_documents.h"
#include "wintest_util.h"

namespace {

// The fixture deletes and rebuilds this folder for each test, so nothing else may be kept in it.
const fs::path kDir = L"C:\\tovrin-slim-test";

// Two bmrk chunks around one data chunk are what the report counts as "views 2". The chunks take
// 12 + 18 + 12 bytes and the RIFF header 12 more, so the stream is 54 bytes.
const std::string kRoot = riff(chunk("bmrk", "view") + chunk("data", "0123456789") + chunk("bmrk", "vie2"));
const std::string kPalette = "<palette><colors><color a=\"1\"/><color b=\"2\"/></colors></palette>";
const std::string kPreview(100, 'p');

// Binary mode matters: text mode would write each 0x0A byte as CR LF and shift everything behind
// it in the archive.
void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary);
    f << bytes;
}

// Gives sizes with one decimal, as the report prints them: 100 bytes are 0.0977 KB and read "0.1".
std::string kb(uint64_t bytes) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", double(bytes) / 1024.0);
    return buf;
}

// Widens byte by byte, which is right for ASCII text only.
std::u16string u(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The dialog seam: what the dialog was given, and the selection it hands back.
OPENFILENAMEW g_seen{};
// Copies of the texts are kept because g_seen holds only the pointers, which need not outlive the
// dialog call.
std::wstring g_seen_title, g_seen_filter;
std::wstring g_selection;   // strings separated by NUL
DWORD g_dialog_error = 0;
// An empty g_selection plays a dialog that returned without a choice, and the error then tells a
// plain cancel (0) from a failure.
bool fake_dialog(OPENFILENAMEW& d, DWORD& error) {
    g_seen = d;
    g_seen_title = d.lpstrTitle;
    // The length is given because the filter has NULs inside: 9 + 1 + 5 + 1 + 1 = 17 characters.
    // Assigning the bare pointer would stop after "CDR files".
    g_seen_filter.assign(d.lpstrFilter, 17);   // "CDR files", "*.cdr" and the closing NUL
    if (g_selection.empty()) {
        error = g_dialog_error;
        return false;
    }
    // Copies by iterator so that the NULs between the names reach the buffer too.
    std::copy(g_selection.begin(), g_selection.end(), d.lpstrFile);
    return true;
}


// Each test gets five fresh documents, a dialog that selects them all, questions answered Yes and
// a visible owner window. A test changes the selection, the answer or the error before it runs the
// command.
struct SlimCommandTest : testing::Test {
    HWND owner = nullptr;
    void SetUp() override {
        // Backups left by an interrupted run would spoil the counts taken by backups().
        remove_tree(kDir);
        fs::create_directories(kDir);
        write_file(kDir / L"full.cdr", zip_of({{"content/root.dat", kRoot},
                                               {"color/docPalette.xml", kPalette},
                                               {"previews/page1.png", kPreview}}));
        write_file(kDir / L"clean.cdr", zip_of({{"content/root.dat", riff(chunk("data", "0123456789"))}}));
        write_file(kDir / L"legacy.cdr", riff(chunk("data", "old")));
        write_file(kDir / L"text.cdr", "just some text, not a drawing");
        // The content stream is not RIFF, but the preview gives the command something to remove,
        // so this document gets past the "already clean" exit and fails at verification.
        write_file(kDir / L"broken.cdr", zip_of({{"content/riffData.cdr", "not riff at all"},
                                                 {"previews/p.png", kPreview}}));
        // A multiple selection is the folder, then the bare names, each closed by NUL, with one
        // more NUL at the end. The 52 characters include the literal's own terminator, which
        // serves as that last NUL.
        g_selection = kDir.wstring() + std::wstring(L"\0full.cdr\0clean.cdr\0legacy.cdr\0text.cdr\0broken.cdr\0", 52);
        g_dialog_error = 0;
        open_dialog_hook = fake_dialog;
        start_answering();
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TovrinSlimTestOwner";
        // The class stays registered after the first test in a process. Later calls fail without
        // harm, and the window is made from the class already there.
        RegisterClassW(&wc);
        owner = CreateWindowW(L"TovrinSlimTestOwner", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                              nullptr, nullptr, wc.hInstance, nullptr);
        // The main window of this test: it owns the dialog and the question.
        set_ui_thread_window(owner);
    }
    void TearDown() override {
        // The window is withdrawn before it is destroyed, so the UI thread code is not left with a
        // dead handle.
        set_ui_thread_window(nullptr);
        DestroyWindow(owner);
        open_dialog_hook = nullptr;
        stop_answering();
        remove_tree(kDir);
    }
    // Looks at the top level of the folder only, and in no particular order; callers that compare
    // names must sort them.
    std::vector<fs::path> backups() const {
        std::vector<fs::path> b;
        for (const auto& e : fs::directory_iterator(kDir))
            if (e.path().extension() == L".tovrinbak") b.push_back(e.path());
        return b;
    }
};

}  // namespace

// One run takes each document to a different end: slimmed, already clean, old format, unrecognized
// and failed verification. A bad document must not stop those after it.
TEST_F(SlimCommandTest, WholeBatchLinesSummaryAndProgress) {
    // Taken before the run, which replaces the file; the report needs both sizes.
    const uint64_t full_before = fs::file_size(kDir / L"full.cdr");
    const std::string broken_before = read_bytes(kDir / L"broken.cdr");
    run_slim_files_action();

    // The dialog as it was shown.
    EXPECT_EQ(g_seen.lStructSize, 152u);
    EXPECT_EQ(g_seen.hwndOwner, owner);
    EXPECT_EQ(g_seen.Flags, 0x81204u);
    EXPECT_EQ(g_seen.nMaxFile, 65536u);
    EXPECT_EQ(g_seen_title, L"Select CDR files to slim (multi-select supported)");
    EXPECT_EQ(g_seen_filter, std::wstring(L"CDR files\0*.cdr\0\0", 17));
    // Stops the test here if no question was asked, since asked()[0] would then read past the end.
    ASSERT_EQ(asked().size(), 1u);
    EXPECT_EQ(asked()[0].owner, owner);
    EXPECT_EQ(asked()[0].caption, L"File Slimming Confirmation");
    EXPECT_EQ(asked()[0].type, UINT(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(asked()[0].text,
              L"File slimming will be performed on the selected files:\n  - Strip view snapshots (clears ALL saved "
              L"views in View Manager, including yours)\n  - Clear redundant color styles (verified: object colors "
              L"unaffected)\n  - Delete preview/thumbnail caches (auto-rebuilt by CDR on open)\nEach file is backed up "
              L"as .tovrinbak next to the original first.\nMake sure these files are NOT open in CDR right now. "
              L"Continue?");

    const std::vector<std::u16string> report = take_report();
    const uint64_t full_after = fs::file_size(kDir / L"full.cdr");
    // The sizes of full.cdr are measured, not written out, so the test does not depend on how well
    // the repacked archive compresses. In the totals, legacy, text and broken make up the 3 failed
    // or skipped.
    const std::vector<std::u16string> expected = {
        u("[Check] full.cdr: views 2 | color styles 2 | previews 1 (" + kb(kPreview.size()) + "KB) | root.dat " +
          kb(kRoot.size()) + "KB"),
        u("  [OK] full.cdr: " + kb(full_before) + "KB -> " + kb(full_after) +
          "KB (views 2 removed, colors 2 cleared, previews 1 removed)"),
        u"[Check] clean.cdr: views 0 | color styles 0 | previews 0 (0.0KB) | root.dat 0.0KB",
        u"[Slim] clean.cdr: already clean, nothing to do.",
        u"[Check] legacy.cdr: views 0 | color styles 0 | previews 0 (0.0KB) | root.dat 0.0KB",
        u"[Slim] legacy.cdr: old format (a bare RIFF file of CorelDRAW X3 or earlier, not a ZIP document). Skipped - "
        u"save as X6+ first.",
        u"[Slim] text.cdr: Not a recognizable CDR file (neither ZIP container nor legacy RIFF)",
        u("[Check] broken.cdr: views 0 | color styles 0 | previews 1 (" + kb(kPreview.size()) +
          "KB) | root.dat 0.0KB"),
        u"[Slim] broken.cdr failed: Repack verification failed: Invalid RIFF header. File not modified, backup kept.",
        u"[Slim] Done: succeeded 1 / already clean 1 / failed or skipped 3. Backups are .tovrinbak files next to "
        u"originals.",
        u"  Tip: open one slimmed file in CDR to confirm it is fine before batch processing. Slimmed files are safe "
        u"to share.",
    };
    EXPECT_EQ(report, expected);
    EXPECT_LT(full_after, full_before);
    EXPECT_EQ(read_bytes(kDir / L"broken.cdr"), broken_before);
    // One backup each for the slimmed and the failed document; none for the clean one.
    std::vector<std::wstring> names;
    for (const auto& b : backups()) names.push_back(b.filename().wstring());
    // Sorting puts broken before full, which the indexes below rely on.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(std::regex_match(names[0], std::wregex(L"broken\\.cdr\\.\\d{8}_\\d{6}\\.tovrinbak")));
    EXPECT_TRUE(std::regex_match(names[1], std::wregex(L"full\\.cdr\\.\\d{8}_\\d{6}\\.tovrinbak")));
}

// A single choice comes back as one full path, not as a folder followed by names.
TEST_F(SlimCommandTest, SingleFileSelection) {
    g_selection = (kDir / L"clean.cdr").wstring() + L'\0';
    run_slim_files_action();
    const std::vector<std::u16string> report = take_report();
    ASSERT_EQ(report.size(), 3u);   // nothing slimmed: no tip about slimmed files
    EXPECT_EQ(report[1], u"[Slim] clean.cdr: already clean, nothing to do.");
    // The first 54 characters end at "failed or", so they cover the succeeded and already clean
    // counts.
    EXPECT_EQ(report[2].substr(0, 54), u"[Slim] Done: succeeded 0 / already clean 1 / failed or");
}

// Three runs share one fixture. The question count is never reset between them, so it must stay at
// the 1 left by the first run.
TEST_F(SlimCommandTest, CancelNoAndTooManyFiles) {
    const std::string before = read_bytes(kDir / L"full.cdr");
    // No: nothing is written and no file is touched.
    next_answer() = IDNO;
    run_slim_files_action();
    EXPECT_EQ(asked().size(), 1u);
    EXPECT_TRUE(take_report().empty());
    EXPECT_EQ(read_bytes(kDir / L"full.cdr"), before);
    EXPECT_TRUE(backups().empty());
    // Cancelled dialog: no question, no line.
    g_selection.clear();
    // g_dialog_error is still 0 here, which makes this a plain cancel.
    run_slim_files_action();
    EXPECT_EQ(asked().size(), 1u);
    EXPECT_TRUE(take_report().empty());
    // A selection too large for the buffer says so instead of passing for a cancel.
    g_dialog_error = FNERR_BUFFERTOOSMALL;
    run_slim_files_action();
    EXPECT_EQ(asked().size(), 1u);
    EXPECT_EQ(take_report(), (std::vector<std::u16string>{u"[Slim] [WARN] Too many files selected at once for the "
                                                          u"file list; select fewer files per batch."}));
}

TEST_F(SlimCommandTest, ReadOnlyDocumentsFailWithTheBackupKeptOrRefused) {
    // A document held open for writing by someone else is in use: said before any backup.
    HANDLE writer = CreateFileW((kDir / L"full.cdr").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    // The handle shares reading and writing, yet while it is open any attempt to open the file
    // without sharing write access fails.
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    g_selection = kDir.wstring() + std::wstring(L"\0full.cdr\0\0", 11);
    run_slim_files_action();
    // Closed before the checks, because a failed ASSERT returns at once and an open handle would
    // keep TearDown from deleting the file.
    CloseHandle(writer);
    const std::vector<std::u16string> report = take_report();
    // Only the failure and the totals: the document is given up before its [Check] line.
    ASSERT_EQ(report.size(), 2u);
    EXPECT_EQ(report[0], u"[Slim] full.cdr: File is in use by another program (close it in CDR first). File not modified.");
    EXPECT_EQ(report[1].substr(0, 69), u"[Slim] Done: succeeded 0 / already clean 0 / failed or skipped 1. Bac");
}
