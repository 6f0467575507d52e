// Minidumps of the fake CorelDRAW hung in its print DLL, read back by a reader of our own.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/report_texts.h"
#include "common/text.h"
#include "common/win32_text.h"
#include "diagnosis/capture_action_win32.h"
#include "diagnosis/capture_win32.h"
#include "diagnosis/dump_folder.h"
#include "diagnosis/minidump_reader.h"
#include "diagnosis/minidump_win32.h"
#include "common/file_system_win32.h"
#include "target/fake_target_win32.h"

namespace {

// Cuts each unit to one byte, which keeps ASCII text readable; it is used for test messages and
// output.
std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Binary mode keeps line ends as they are, so the size can be compared with the byte count the
// writer reported.
std::string read_file(const std::u16string& path) {
    std::ifstream in(std::filesystem::path(to_wide(path)), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_file(const std::u16string& path, const std::string& content) {
    std::ofstream(std::filesystem::path(to_wide(path)), std::ios::binary) << content;
}

// Both texts are taken by value because they are lowered in place. The length is compared first,
// so the subtraction cannot wrap when text is shorter than end.
bool ends_with_ci(std::u16string text, std::u16string end) {
    for (auto* s : {&text, &end})
        for (char16_t& c : *s) c = char16_t(towlower(c));
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Gives bare file names without the folder and skips directories, which include "." and "..". A
// folder that cannot be searched gives an empty list.
std::vector<std::u16string> names_in(const std::u16string& folder) {
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW(to_wide(folder + u"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(from_wide(found.cFileName));
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
}

bool contains(const std::vector<std::u16string>& names, const std::u16string& name) {
    for (const auto& n : names)
        if (n == name) return true;
    return false;
}

// Covers the whole path with a real process: a prepared folder, a target hung in its print DLL,
// the dump, the cleanup of the folder, the content of the file and the state of the target
// afterwards. It works in the real dump folder of the account that runs it, and the final count of
// files expects nothing else there.
TEST(Minidump, OfTheHungTargetIntoTheDumpFolder) {
    const std::u16string folder = dumps_folder();
    ASSERT_TRUE(ends_with_ci(folder, u"\\AppData\\Local\\Tovrin\\dumps")) << narrow(folder);
    ASSERT_TRUE(ensure_directory(folder));
    // Ten dumps of earlier runs, a write that never finished and a file of the user's.
    std::vector<std::u16string> old;
    // The names differ only in the last digit of the date, so old[0] is the oldest and old[9] the
    // newest. With ten already there, one more dump must push out exactly old[0].
    for (int i = 0; i < 10; ++i) old.push_back(dump_file_name(7, u"2020010" + std::u16string(1, char16_t(u'0' + i)) + u"_120000"));
    for (const auto& n : old) write_file(folder + u"\\" + n, "old");
    // A temporary name is what a write leaves when it does not finish; the cleanup has to remove
    // it even though it is no complete dump.
    write_file(folder + u"\\" + dump_temp_name(dump_file_name(7, u"20200201_120000")), "partial");
    write_file(folder + u"\\notes.txt", "mine");

    FakeTarget t;
    ASSERT_TRUE(start_fake_target(t, fake_cdr_exe(), L"--delay-ms 0 --hang print"));
    // The dump must not be taken earlier, or the main thread might not be in the print DLL yet and
    // the checks of modules and symbols would depend on timing.
    ASSERT_TRUE(wait_until_hanging(t));
    const ULONGLONG started = GetTickCount64();
    const DumpResult r = save_minidump(t.pid);
    printf("dump: %s in %llu ms\n", narrow(r.line).c_str(), static_cast<unsigned long long>(GetTickCount64() - started));
    ASSERT_TRUE(r.ok) << narrow(r.line);
    EXPECT_EQ(r.line, dump_saved_line(r.path, r.bytes));
    // Skips the folder and the backslash after it, leaving the bare name that parse_dump_name
    // takes.
    const std::u16string name = r.path.substr(folder.size() + 1);
    DumpName parsed;
    ASSERT_TRUE(parse_dump_name(name, parsed)) << narrow(name);
    EXPECT_TRUE(parsed.complete);
    EXPECT_EQ(parsed.pid, t.pid);
    EXPECT_EQ(r.path, folder + u"\\" + name);

    // The folder: ten dumps with the new one, the oldest and the leftover gone, the user's file kept.
    const std::vector<std::u16string> now = names_in(folder);
    EXPECT_TRUE(contains(now, name));
    EXPECT_FALSE(contains(now, old[0]));
    for (size_t i = 1; i < old.size(); ++i) EXPECT_TRUE(contains(now, old[i])) << narrow(old[i]);
    EXPECT_FALSE(contains(now, dump_temp_name(dump_file_name(7, u"20200201_120000"))));
    EXPECT_FALSE(contains(now, dump_temp_name(name)));
    EXPECT_TRUE(contains(now, u"notes.txt"));
    // Nine old dumps, the new one and notes.txt make 11.
    EXPECT_EQ(now.size(), 11u);

    const std::string bytes = read_file(r.path);
    // Read as a whole file, the dump must have the size told in the result, so the line shown to
    // the user gives the true size.
    ASSERT_EQ(bytes.size(), r.bytes);
    const DumpFile dump = read_dump(bytes);
    ASSERT_TRUE(dump.ok) << dump.error;
    std::string streams;
    for (const DumpStream& s : dump.streams) streams += std::to_string(s.type) + " ";
    printf("streams: %s\n", streams.c_str());
    // Wine's writer leaves out the thread info, unloaded module, handle and memory info streams.
    for (uint32_t type : {kDumpThreadListStream, kDumpModuleListStream, kDumpSystemInfoStream})
        EXPECT_NE(dump.stream(type), nullptr) << "stream " << type << " of " << streams;

    // Points into dump.threads. The target reports the ID of the thread that hangs, so the dump's
    // record of that thread can be picked out by number.
    const DumpThread* hung = nullptr;
    for (const DumpThread& th : dump.threads)
        if (th.id == t.thread_id) hung = &th;
    ASSERT_NE(hung, nullptr) << dump.threads.size() << " threads";
    EXPECT_GT(hung->stack_size, 0u);
    EXPECT_GT(hung->context_size, 0u);
    // A stack pointer inside the saved range shows that context and stack belong together. The end
    // is exclusive: a range from 0x1000 of size 0x200 holds 0x11FF but not 0x1200.
    const uint64_t rsp = dump_thread_rsp(bytes, *hung);
    EXPECT_GE(rsp, hung->stack_start);
    EXPECT_LT(rsp, hung->stack_start + hung->stack_size) << "the saved stack is the thread's own";

    bool exe = false, print_dll = false;
    for (const DumpModule& m : dump.modules) {
        // Only the end of the path is compared, without regard to case, since the dump stores full
        // paths and the build folder can differ.
        exe = exe || ends_with_ci(m.name, u"\\CorelDRW.exe");
        print_dll = print_dll || ends_with_ci(m.name, u"\\fakeprint.dll");
    }
    EXPECT_TRUE(exe);
    EXPECT_TRUE(print_dll);

    // The writer resumed every thread: the target still hangs where it did, and is captured.
    CaptureResult c = capture_main_thread_stack(t.pid, t.thread_id);
    ASSERT_TRUE(c.ok) << narrow(c.error);
    bool in_print = false;
    // One frame with the symbol is enough; its place in the stack is not fixed.
    for (const StackFrame& f : c.frames) in_print = in_print || f.symbol == u"PrintHangWait";
    EXPECT_TRUE(in_print);
}

TEST(Minidump, FailuresSayWhy) {
    FakeTarget t;
    // The target is started only to get a PID that was in use; it is stopped before the dump is
    // asked for.
    ASSERT_TRUE(launch_fake_target(t));
    const uint32_t pid = t.pid;
    ASSERT_TRUE(stop_fake_target(t));
    const DumpResult gone = save_minidump(pid);
    EXPECT_FALSE(gone.ok);
    // Depending on whether the process object is still there.
    const std::u16string pid_text = from_wide(std::to_wstring(pid));
    // The error number may vary, so the second form is compared by its beginning only: rfind with
    // position 0 finds the text at the start or not at all.
    EXPECT_TRUE(gone.line == u"[Dump] Failed: PID " + pid_text + u" has exited" ||
                gone.line.rfind(u"[Dump] Failed: cannot open PID " + pid_text + u" (error ", 0) == 0)
        << narrow(gone.line);

    // A folder that cannot be made: its parent is a file.
    const std::u16string file = dumps_folder() + u"_blocker";
    write_file(file, "x");
    // The test's own process is surely alive, so the failure can only come from the folder.
    const DumpResult blocked = write_minidump(GetCurrentProcessId(), file + u"\\dumps");
    EXPECT_FALSE(blocked.ok);
    EXPECT_EQ(blocked.line, u"[Dump] Failed: cannot create the folder " + file + u"\\dumps");
    DeleteFileW(to_wide(file).c_str());

    // An empty folder path is how an unknown data folder reaches write_minidump, and it has a
    // message of its own.
    const DumpResult nowhere = write_minidump(GetCurrentProcessId(), u"");
    EXPECT_EQ(nowhere.line, u"[Dump] Failed: the local application data folder is unknown");
}

}  // namespace

// The Save Dump action: without a selection it asks for one; for an instance that has exited it
// says it writes, then why it could not.
TEST(SaveDumpAction, LinesWithoutSelectionAndForAnInstanceThatExited) {
    // The report lines are shared by the whole program, so they are emptied first; otherwise lines
    // of an earlier test would be compared too.
    clear_report_lines();
    save_dump_action(nullptr);
    EXPECT_EQ(report_texts(), (std::vector<std::u16string>{u"[Dump] Please select a CDR instance first."}));

    FakeTarget t;
    ASSERT_TRUE(start_fake_target(t, fake_cdr_exe(), L""));
    CdrInstance gone;
    // Only the PID is filled in; the other fields keep their defaults.
    gone.pid = t.pid;
    ASSERT_TRUE(stop_fake_target(t));
    clear_report_lines();
    save_dump_action(&gone);
    const std::vector<std::u16string> lines = report_texts();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], u"[Dump] Writing a dump of PID " + ascii_to_u16(std::to_string(gone.pid)) +
                            u"; CDR stands still until it is written");
    // Only the start is compared, because the reason depends on whether the process object still
    // exists.
    EXPECT_EQ(lines[1].rfind(u"[Dump] Failed: ", 0), 0u) << narrow(lines[1]);
    EXPECT_EQ(report_lines()[1].tone, LineTone::Error);
}
