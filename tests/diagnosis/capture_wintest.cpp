// Capture Now against the fake CorelDRAW hung in each place, and the capture's own edge cases
// on threads of this test program.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/signature_db.h"
#include "common/report_texts.h"
#include "common/text.h"
#include "common/win32_text.h"
#include "diagnosis/capture_action_win32.h"
#include "diagnosis/capture_win32.h"
#include "diagnosis/diagnose.h"
#include "diagnosis/last_capture.h"
#include "diagnosis/sample_fold.h"
#include "target/fake_target_win32.h"
#include "target/instances_win32.h"
#include "target/metrics_win32.h"

namespace {

// The rule list as the window's start-up leaves it: the built-in rules.
const bool g_rules_ready = [] {
    signature_db().rules = builtin_rules();
    return true;
}();

std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

std::string joined(const std::vector<std::u16string>& lines) {
    std::string out;
    for (const auto& l : lines) out += narrow(l) + "\n";
    return out;
}

// The suspend count the thread was left with (0: running). Leaves it as it was.
DWORD suspend_count(uint32_t tid) {
    HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, tid);
    if (!thread) return DWORD(-1);
    DWORD previous = SuspendThread(thread);
    ResumeThread(thread);
    CloseHandle(thread);
    return previous;
}

std::string dump(const CaptureResult& r) {
    std::string out;
    char buf[64];
    for (const StackFrame& f : r.frames) {
        snprintf(buf, sizeof(buf), "%016llx ", static_cast<unsigned long long>(f.address));
        out += buf + narrow(f.module_name) + "!" + narrow(f.symbol) + " [" + narrow(f.image_path) + "]\n";
    }
    return out;
}

// Starts the fake target hung in mode and makes it the selected instance.
void start_hung(FakeTarget& t, const wchar_t* mode, const wchar_t* extra = L"") {
    std::wstring args = std::wstring(L"--delay-ms 0 --hang ") + mode + L" " + extra;
    ASSERT_TRUE(start_fake_target(t, fake_cdr_exe(), args));
    // A second, not the usual 200 ms: on a machine busy with other tests the thread can still
    // be on its way into the wait, and Wine then reports the context of its last system call.
    ASSERT_TRUE(wait_until_hanging(t, 30000, 1000));
    refresh_instances();
    ASSERT_EQ(instance_list().size(), 1u);
    ASSERT_EQ(instance_list()[0].pid, t.pid);
    ASSERT_EQ(instance_list()[0].main_thread_id, t.thread_id);
    selected_instance_index() = 0;
}

bool has_line(const std::vector<std::u16string>& lines, const std::u16string& line) {
    for (const auto& l : lines)
        if (l == line) return true;
    return false;
}

struct HangCase {
    const wchar_t* mode;
    HangCategory category;
    std::u16string headline;
    std::u16string frame_line;   // a frame line of our own module and function
};

TEST(CaptureNow, FakeTargetHungInEachPlace) {
    const HangCase cases[] = {
        {L"plugin", kCategoryPlugin, u"[Stuck in a third-party plugin] (severity: high)", u"  myplug.cpg!PlugHangWait"},
        {L"print", kCategoryPrint, u"[Stuck in print spooling] (severity: high)", u"  fakeprint!PrintHangWait"},
        {L"font", kCategoryFont, u"[Stuck in font enumeration/rendering] (severity: high)", u"  fakefont!FontHangWait"},
        {L"core", kCategoryCdrCore, u"[Blocked in a CDR core module]  Suspect module: crlcore",
         u"  crlcore!CoreHangWait"},
        {L"thirdparty", kCategoryThirdParty, u"[Blocked in a third-party component]  Suspect module: acmeutil",
         u"  acmeutil!AcmeHangWait"},
        {L"system", kCategorySystemOnly,
         u"[Could not classify automatically]  Suspect module: System-level wait (submit to analyze further)", u""},
    };
    for (const HangCase& c : cases) {
        SCOPED_TRACE(narrow(from_wide(c.mode)));
        FakeTarget t;
        // Recoverable: after the capture the window must answer again. The hang outlasts any
        // delay of a busy machine; the test ends it.
        start_hung(t, c.mode, L"--hang-ms 60000");
        if (HasFatalFailure()) return;
        clear_report_lines();
        capture_and_diagnose(signature_db().rules);
        const std::vector<std::u16string> lines = report_texts();
        SCOPED_TRACE(joined(lines));
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(lines[0], u"[Capture] Target: PID " + ascii_to_u16(std::to_string(t.pid)) + u"  Version 24.5.0.686");
        EXPECT_EQ(lines[1], u"===== Diagnosis =====");
        EXPECT_EQ(lines[2], u"Samples: 5 over 1.0 s; the same innermost frame in 5 of 5 (blocked)");
        EXPECT_EQ(lines[3], c.headline);
        if (!c.frame_line.empty()) {
            EXPECT_TRUE(has_line(lines, c.frame_line));
        }
        if (c.category == kCategorySystemOnly) {
            // No frame of ours is on that stack.
            for (const auto& f : last_capture_frames()) EXPECT_NE(module_category(f), kCategoryCdrCore);
            EXPECT_TRUE(has_line(lines, u"  (No signature matched - you may click 'Submit Unknown' to feed the "
                                        u"community database anonymously.)"));
        }
        EXPECT_EQ(lines.back(), u"");
        EXPECT_EQ(last_capture_category(), c.category);
        EXPECT_EQ(last_capture_version(), u"24.5.0.686");
        EXPECT_EQ(suspend_count(t.thread_id), 0u);
        ASSERT_TRUE(end_hang(t));
        EXPECT_TRUE(window_answers_within(static_cast<HWND>(instance_list()[0].instance_window), 15000));
    }
}

TEST(CaptureNow, ResponsiveTargetIsNotCaptured) {
    reset_last_capture();
    FakeTarget t;
    ASSERT_TRUE(launch_fake_target(t));
    refresh_instances();
    ASSERT_EQ(instance_list().size(), 1u);
    selected_instance_index() = 0;
    clear_report_lines();
    capture_and_diagnose(signature_db().rules);
    EXPECT_EQ(report_texts(),
              (std::vector<std::u16string>{
                  u"[Capture] Target: PID " + ascii_to_u16(std::to_string(t.pid)) + u"  Version 24.5.0.686",
                  u"[Capture] CDR main thread is responsive right now. Click 'Capture Now' again while it hangs."}));
    EXPECT_TRUE(last_capture_frames().empty());
    EXPECT_EQ(last_capture_category(), kNoCategory);
}

TEST(CaptureNow, ExitedTargetAndVersionlessTarget) {
    // A successful capture of a target without version resource: "(unknown)", stored empty.
    FakeTarget t;
    ASSERT_TRUE(start_fake_target(t, fake_cdr_exe(L"nover"), L"--delay-ms 0 --hang print"));
    ASSERT_TRUE(wait_until_hanging(t));
    refresh_instances();
    ASSERT_EQ(instance_list().size(), 1u);
    selected_instance_index() = 0;
    clear_report_lines();
    capture_and_diagnose(signature_db().rules);
    ASSERT_GE(report_lines().size(), 4u);
    EXPECT_EQ(report_lines()[0].text,
              u"[Capture] Target: PID " + ascii_to_u16(std::to_string(t.pid)) + u"  Version (unknown)");
    EXPECT_EQ(report_lines()[3].text, u"[Stuck in print spooling] (severity: high)");
    EXPECT_EQ(last_capture_version(), u"");
    const std::vector<StackFrame> kept = last_capture_frames();

    // It exits; the list still holds it. Our symbol context keeps a handle to it open.
    ASSERT_TRUE(stop_fake_target(t));
    clear_report_lines();
    capture_and_diagnose(signature_db().rules);
    EXPECT_EQ(report_lines()[1].text,
              u"[Capture] Failed: Cannot open the CDR process (insufficient rights). Make sure CDR and this tool run "
              u"as the same user.");
    EXPECT_EQ(report_lines().size(), 2u);
    // The failure leaves the last capture alone.
    ASSERT_EQ(last_capture_frames().size(), kept.size());
    EXPECT_EQ(last_capture_frames()[0].address, kept[0].address);
    EXPECT_EQ(last_capture_category(), kCategoryPrint);
}

TEST(CaptureStack, DeepRecursionGivesExactly64Frames) {
    FakeTarget t;
    ASSERT_TRUE(start_fake_target(t, fake_cdr_exe(), L"--delay-ms 0 --hang recurse"));
    ASSERT_TRUE(wait_until_hanging(t));
    CaptureResult r = capture_main_thread_stack(t.pid, t.thread_id);
    ASSERT_TRUE(r.ok) << narrow(r.error);
    ASSERT_EQ(r.frames.size(), 64u);
    int plug = -1, recursive = 0;
    for (size_t i = 0; i < r.frames.size(); ++i) {
        if (r.frames[i].symbol == u"PlugHangWait") plug = int(i);
        if (r.frames[i].symbol == u"recurse_then_hang") ++recursive;
    }
    EXPECT_GE(plug, 0);
    EXPECT_GT(recursive, 50);
    EXPECT_EQ(classify_stack(r.frames).category, kCategoryPlugin);
    // Source lines come from the DWARF information.
    EXPECT_NE(r.frames[size_t(plug)].line, 0u);
    EXPECT_NE(r.frames[size_t(plug)].source_file.find(u"hang_dll.cpp"), std::u16string::npos);
    EXPECT_EQ(suspend_count(t.thread_id), 0u);
}

void expect_same_frames(const CaptureResult& a, const CaptureResult& b) {
    ASSERT_TRUE(a.ok) << narrow(a.error);
    ASSERT_TRUE(b.ok) << narrow(b.error);
    ASSERT_EQ(a.frames.size(), b.frames.size());
    for (size_t i = 0; i < a.frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.frames[i].address, b.frames[i].address);
        EXPECT_EQ(a.frames[i].module_name, b.frames[i].module_name);
        EXPECT_EQ(a.frames[i].image_path, b.frames[i].image_path);
        EXPECT_EQ(a.frames[i].symbol, b.frames[i].symbol);
        EXPECT_EQ(a.frames[i].displacement, b.frames[i].displacement);
        EXPECT_EQ(a.frames[i].line, b.frames[i].line);
    }
}

TEST(CaptureStack, WalkOfTheCopyEqualsWalkWhileSuspendedAndContextIsReused) {
    for (const wchar_t* mode : {L"recurse", L"system", L"thirdparty"}) {
        SCOPED_TRACE(narrow(from_wide(mode)));
        FakeTarget t;
        ASSERT_TRUE(start_fake_target(t, fake_cdr_exe(), std::wstring(L"--delay-ms 0 --hang ") + mode));
        ASSERT_TRUE(wait_until_hanging(t));
        uint32_t before = symbol_context_initialisations();
        CaptureTimings copy_t, susp_t;
        CaptureResult copied = capture_thread_stack(t.pid, t.thread_id, WalkMode::FromStackCopy, &copy_t);
        CaptureResult suspended = capture_thread_stack(t.pid, t.thread_id, WalkMode::WhileSuspended, &susp_t);
        CaptureResult again = capture_main_thread_stack(t.pid, t.thread_id);
        expect_same_frames(copied, suspended);
        // The second and third capture reuse the context and name as well as the first.
        expect_same_frames(copied, again);
        EXPECT_EQ(symbol_context_initialisations(), before + 1);
        EXPECT_EQ(symbol_context_pid(), t.pid);
        EXPECT_EQ(suspend_count(t.thread_id), 0u);
        EXPECT_LE(copy_t.suspended_ms, susp_t.suspended_ms + 1.0);
    }
}

// ---- Threads of this program ---------------------------------------------------------------

// Samples of a thread in a wait all end in the same place; those of a busy loop do not, while
// their callers stay. Each sample suspends the thread only briefly, and every one resumes it.
TEST(CaptureStack, SamplesOfABlockedAndABusyThread) {
    for (const wchar_t* mode : {L"plugin", L"busy"}) {
        SCOPED_TRACE(narrow(from_wide(mode)));
        const bool busy = std::wstring(mode) == L"busy";
        FakeTarget t;
        ASSERT_TRUE(start_fake_target(t, fake_cdr_exe(), std::wstring(L"--delay-ms 0 --hang ") + mode));
        ASSERT_TRUE(wait_until_hanging(t, 30000, 1000));
        SampleTimings timings;
        const SampledCapture s = sample_thread_stack(t.pid, t.thread_id, {8, 700}, nullptr, &timings);
        ASSERT_TRUE(s.ok) << narrow(s.error);
        ASSERT_EQ(s.samples.size(), 8u);
        EXPECT_GE(s.span_ms, 690u);
        const SampleFold fold = fold_samples(s.samples, s.span_ms);
        EXPECT_EQ(fold.samples, 8u);
        EXPECT_EQ(fold.blocked, !busy) << narrow(samples_line(fold));
        bool loop_is_stable = false;
        for (const StackFrame& f : fold.stable_part)
            if (f.symbol == (busy ? u"PlugBusyLoop" : u"PlugHangWait")) loop_is_stable = true;
        EXPECT_TRUE(loop_is_stable) << narrow(samples_line(fold));
        EXPECT_EQ(classify_stack(fold.frames, system_file_facts()).category, kCategoryPlugin);
        EXPECT_GT(timings.longest_suspension_ms, 0.0);
        EXPECT_EQ(suspend_count(t.thread_id), 0u);

        // A stop set before the first snapshot takes none.
        const std::atomic<bool> stop{true};
        EXPECT_TRUE(sample_thread_stack(t.pid, t.thread_id, {8, 2000}, &stop).samples.empty());
    }
}

TEST(CaptureStack, FirstFrameWithProgramCounterZeroFailsAndResumesOnce) {
    // Created suspended, so its suspend count is 1 before and must be 1 after.
    HANDLE thread = CreateThread(nullptr, 0, [](void*) -> DWORD { return 0; }, nullptr, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(thread, nullptr);
    alignas(16) CONTEXT ctx{};
    ctx.ContextFlags = CONTEXT_FULL;
    ASSERT_TRUE(GetThreadContext(thread, &ctx));
    ctx.Rip = 0;
    ASSERT_TRUE(SetThreadContext(thread, &ctx));
    CaptureResult r = capture_main_thread_stack(GetCurrentProcessId(), GetThreadId(thread));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, u"Stack walk failed. CDR may have recovered - capture again while it hangs.");
    EXPECT_TRUE(r.frames.empty());
    EXPECT_EQ(symbol_context_pid(), GetCurrentProcessId());
    EXPECT_EQ(suspend_count(GetThreadId(thread)), 1u);
    TerminateThread(thread, 0);
    CloseHandle(thread);
}

TEST(CaptureStack, MissingThreadAndProcess) {
    CaptureResult r = capture_main_thread_stack(GetCurrentProcessId(), 0x7ffffff0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, u"Cannot access the CDR main thread. It may be protected by security software - try "
                       u"whitelisting Tovrin.");
    r = capture_main_thread_stack(0x7ffffff0, 1);
    EXPECT_EQ(r.error, u"Cannot open the CDR process (insufficient rights). Make sure CDR and this tool run as the "
                       u"same user.");
}

// A frame outside every module is not tested here: Wine's StackWalk64 ends the walk at the
// first program counter that lies in no module (checked with a thread running in anonymous
// memory), so such a frame never reaches the naming. Its report line is tested natively.

TEST(CaptureStack, ExportTableNamesCodeWithoutDebugInformation) {
    std::wstring dll = fake_cdr_dir();
    ASSERT_FALSE(dll.empty());
    dll = dll.substr(0, dll.size() - std::wstring(L"fake_cdr").size()) + L"diagnosis_helpers\\exporthang.dll";
    HMODULE module = LoadLibraryW(dll.c_str());
    ASSERT_NE(module, nullptr) << GetLastError();
    auto wait = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(GetProcAddress(module, "ExportHangWait")));
    auto release = reinterpret_cast<void (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "ExportHangRelease")));
    auto entered = reinterpret_cast<BOOL (*)(DWORD)>(reinterpret_cast<void*>(GetProcAddress(module, "ExportHangEntered")));
    ASSERT_NE(wait, nullptr);
    ASSERT_NE(release, nullptr);
    ASSERT_NE(entered, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, wait, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(entered(30000));
    Sleep(200);   // from the signal into the wait
    CaptureResult r = capture_main_thread_stack(GetCurrentProcessId(), GetThreadId(thread));
    release();
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);   // it ran on: resumed
    CloseHandle(thread);
    ASSERT_TRUE(r.ok) << narrow(r.error);
    SCOPED_TRACE(dump(r));
    const StackFrame* hit = nullptr;
    for (const StackFrame& f : r.frames)
        if (contains_ignoring_case(f.module_name, u"exporthang")) hit = &f;
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->symbol, u"ExportHangWait");
    uint64_t start = reinterpret_cast<uint64_t>(wait);
    EXPECT_EQ(hit->address - start, hit->displacement);
    EXPECT_GT(hit->displacement, 0u);
    EXPECT_LT(hit->displacement, 256u);
    EXPECT_TRUE(hit->source_file.empty());
    FreeLibrary(module);
}

}  // namespace

namespace {

TEST(SystemFileFacts, SystemFolderAndCompanyName) {
    SystemFileFacts facts = system_file_facts();
    wchar_t dir[260] = {};
    ASSERT_GT(GetSystemDirectoryW(dir, 260), 0u);
    EXPECT_EQ(facts.system_directory, from_wide(dir));
    ASSERT_NE(facts.company_name, nullptr);
    EXPECT_EQ(facts.company_name(from_wide(fake_cdr_exe())), u"Corel Corporation");
    EXPECT_EQ(facts.company_name(from_wide(fake_cdr_exe(L"nover"))), u"");
    // Our fake DLLs lie outside the system folder: never system frames, whatever the file says.
    StackFrame f;
    f.module_name = u"acmeutil";
    f.image_path = from_wide(fake_cdr_dir() + L"\\acmeutil.dll");
    EXPECT_FALSE(is_system_frame(f, facts));
}

}  // namespace
