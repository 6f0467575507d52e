// The fake CorelDRAW itself: it must hang where it is told to, leave named frames there, and
// recover when asked. Later capture tests build on these properties.
#include <windows.h>
#include <dbghelp.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/win32_text.h"
#include "diagnosis/capture_win32.h"
#include "diagnosis/sample_fold.h"
#include "target/fake_target_win32.h"

namespace {

struct Frame {
    std::wstring module;
    std::wstring symbol;
};

// Works on its own copy, one wchar_t at a time. walk() passes module names through it, so
// is_ours() and the tests can compare against lower-case literals.
std::wstring lower(std::wstring s) {
    for (wchar_t& c : s) c = wchar_t(towlower(c));
    return s;
}

// Returns the first visible top-level window of the process in enumeration order, or null when it
// has none. Hidden windows are passed over, so null does not mean that the process has no window
// at all.
HWND window_of(uint32_t pid) {
    struct Find { uint32_t pid; HWND found; } find{pid, nullptr};
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
            // The LPARAM carries the address of the local find. This works because EnumWindows
            // makes all its callbacks before it returns.
            auto* f = reinterpret_cast<Find*>(p);
            DWORD owner_pid = 0;
            GetWindowThreadProcessId(w, &owner_pid);
            if (owner_pid != f->pid || !IsWindowVisible(w)) return TRUE;
            f->found = w;
            // FALSE stops the enumeration at the first match and makes EnumWindows itself report
            // FALSE. The outcome is therefore read from find.found and not from the return value.
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&find));
    return find.found;
}

// WM_NULL asks the receiver to do nothing, so a reply proves only that the window's thread is
// handling messages. With SMTO_ABORTIFHUNG the call can return false before timeout_ms has passed,
// once Windows already regards the thread as hung.
bool answers(HWND w, UINT timeout_ms) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(w, WM_NULL, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG, timeout_ms, &result) != 0;
}

// A plain suspended walk, only to see what the target leaves on its stack.
std::vector<Frame> walk(const FakeTarget& t, int max_frames) {
    std::vector<Frame> frames;
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, t.pid);
    HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE,
                               t.thread_id);
    // Either open can fail on its own, for instance when the process has just exited. The handle
    // that did open is closed, and the caller sees an empty vector.
    if (!process || !thread) {
        if (process) CloseHandle(process);
        if (thread) CloseHandle(thread);
        return frames;
    }
    // The options are set before SymInitializeW so that they apply to the modules it enumerates.
    // Deferred loading puts off reading a module's symbols until an address in it is looked up.
    SymSetOptions(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES);
    // TRUE registers the modules already loaded in the target; without them neither names nor
    // unwind data would be found. This comes before the suspension, so the thread is not held
    // stopped during the setup.
    SymInitializeW(process, nullptr, TRUE);
    // SuspendThread returns the previous suspend count, or DWORD(-1) on failure. Only a successful
    // suspension may be matched by the ResumeThread below.
    if (SuspendThread(thread) != DWORD(-1)) {
        CONTEXT ctx{};
        ctx.ContextFlags = CONTEXT_FULL;
        // The registers are a consistent starting point only while the thread is stopped, so this
        // has to follow the suspension.
        if (GetThreadContext(thread, &ctx)) {
            STACKFRAME64 sf{};
            sf.AddrPC.Offset = ctx.Rip;
            sf.AddrFrame.Offset = ctx.Rbp;
            sf.AddrStack.Offset = ctx.Rsp;
            sf.AddrPC.Mode = sf.AddrFrame.Mode = sf.AddrStack.Mode = AddrModeFlat;
            // SYMBOL_INFOW ends in a name array that runs on past the struct, so the buffer adds
            // room for the 2000 characters announced in MaxNameLen. The two numbers must change
            // together.
            alignas(SYMBOL_INFOW) char buf[sizeof(SYMBOL_INFOW) + 2000 * sizeof(wchar_t)];
            for (int i = 0; i < max_frames; ++i) {
                // Each call advances sf and ctx in place, and the first one yields the innermost
                // frame, so frames[0] is the top of the stack. A zero program counter marks the
                // end of the stack.
                if (!StackWalk64(IMAGE_FILE_MACHINE_AMD64, process, thread, &sf, &ctx, nullptr,
                                 SymFunctionTableAccess64, SymGetModuleBase64, nullptr) ||
                    sf.AddrPC.Offset == 0)
                    break;
                // A frame whose module or symbol cannot be resolved is still added, with empty
                // strings, so that positions and counts in the result match the real stack depth.
                Frame f;
                IMAGEHLP_MODULEW64 mod{};
                mod.SizeOfStruct = sizeof(mod);
                if (SymGetModuleInfoW64(process, sf.AddrPC.Offset, &mod)) f.module = lower(mod.ModuleName);
                memset(buf, 0, sizeof(buf));
                auto* sym = reinterpret_cast<SYMBOL_INFOW*>(buf);
                sym->SizeOfStruct = sizeof(SYMBOL_INFOW);
                sym->MaxNameLen = 2000;
                DWORD64 disp = 0;
                if (SymFromAddrW(process, sf.AddrPC.Offset, &disp, sym)) f.symbol = sym->Name;
                frames.push_back(f);
            }
        }
        // Runs also when GetThreadContext failed; otherwise the target would stay frozen and could
        // never recover or close.
        ResumeThread(thread);
    }
    SymCleanup(process);
    CloseHandle(thread);
    CloseHandle(process);
    return frames;
}

// Matches by prefix, so "myplug" and "myplug.cpg" both count. The names must already be in lower
// case, and a frame with an empty module name is not ours.
bool is_ours(const Frame& f) {
    static const wchar_t* ours[] = {L"coreldrw", L"myplug", L"fakeprint", L"fakefont", L"crlcore", L"acmeutil"};
    for (const wchar_t* m : ours)
        if (f.module.find(m) == 0) return true;
    return false;
}

std::wstring describe(const std::vector<Frame>& frames) {
    std::wstring s;
    for (const Frame& f : frames) s += L"  " + f.module + L"!" + f.symbol + L"\n";
    return s;
}

TEST(FakeTarget, ShowsItsWindowAndEndsByPid) {
    FakeTarget t;
    ASSERT_TRUE(launch_fake_target(t)) << "fake target did not start from " << fake_cdr_exe();
    HWND w = window_of(t.pid);
    ASSERT_NE(w, nullptr);
    wchar_t cls[64] = {}, title[64] = {};
    GetClassNameW(w, cls, 64);
    GetWindowTextW(w, title, 64);
    EXPECT_STREQ(cls, L"FakeCorelDrawMain");
    EXPECT_STREQ(title, L"Fake CorelDRAW");
    // GetWindowThreadProcessId returns the owning thread's id, so this ties the window to the very
    // thread that walk() suspends.
    EXPECT_EQ(GetWindowThreadProcessId(w, nullptr), t.thread_id);
    EXPECT_TRUE(answers(w, 2000));
    EXPECT_TRUE(stop_fake_target(t));
    EXPECT_EQ(t.process, nullptr);
}

TEST(FakeTarget, ClosesOnWmClose) {
    FakeTarget t;
    ASSERT_TRUE(launch_fake_target(t));
    HWND w = window_of(t.pid);
    ASSERT_NE(w, nullptr);
    PostMessageW(w, WM_CLOSE, 0, 0);
    ASSERT_EQ(WaitForSingleObject(t.process, 10000), WAIT_OBJECT_0);
    // Starts at 1 so that a failed GetExitCodeProcess cannot pass for a clean exit with code 0.
    DWORD code = 1;
    GetExitCodeProcess(t.process, &code);
    EXPECT_EQ(code, 0u);
}

// Each DLL mode: the innermost frame of ours is that DLL's HangWait.
TEST(FakeTarget, HangsInsideTheNamedDll) {
    struct Case { const wchar_t* mode; const wchar_t* module; const wchar_t* symbol; };
    const Case cases[] = {
        {L"plugin", L"myplug", L"PlugHangWait"},     {L"print", L"fakeprint", L"PrintHangWait"},
        {L"font", L"fakefont", L"FontHangWait"},     {L"core", L"crlcore", L"CoreHangWait"},
        {L"thirdparty", L"acmeutil", L"AcmeHangWait"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode, c.mode + wcslen(c.mode)));
        FakeTarget t;
        ASSERT_TRUE(start_fake_target(t, fake_cdr_exe(), std::wstring(L"--delay-ms 0 --hang ") + c.mode));
        ASSERT_TRUE(wait_until_hanging(t));
        std::vector<Frame> frames = walk(t, 64);
        // The walk runs from the innermost frame outwards, so the first match is our function
        // nearest to the wait. System frames above it are skipped. The pointer refers into frames,
        // which must not change while it is used.
        const Frame* first_ours = nullptr;
        for (const Frame& f : frames)
            if (is_ours(f)) {
                first_ours = &f;
                break;
            }
        ASSERT_NE(first_ours, nullptr) << describe(frames);
        EXPECT_EQ(first_ours->module.find(c.module), 0u);
        EXPECT_EQ(first_ours->symbol, c.symbol);
    }
}

TEST(FakeTarget, SystemHangLeavesOnlySystemFrames) {
    FakeTarget t;
    ASSERT_TRUE(start_fake_target(t, fake_cdr_exe(), L"--delay-ms 0 --hang system"));
    ASSERT_TRUE(wait_until_hanging(t));
    std::vector<Frame> frames = walk(t, 64);
    // With no frames the loop below would check nothing, so a failed walk is caught here first.
    ASSERT_FALSE(frames.empty());
    bool waits = false;
    for (const Frame& f : frames) {
        EXPECT_FALSE(is_ours(f)) << "frame of ours on a system-only stack";
        if (f.symbol.find(L"WaitFor") != std::wstring::npos) waits = true;
    }
    EXPECT_TRUE(waits) << describe(frames);
    HWND w = window_of(t.pid);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(answers(w, 300));
}

TEST(FakeTarget, RecursionIsDeeperThanAWalk) {
    FakeTarget t;
    ASSERT_TRUE(start_fake_target(t, fake_cdr_exe(), L"--delay-ms 0 --hang recurse"));
    ASSERT_TRUE(wait_until_hanging(t));
    std::vector<Frame> frames = walk(t, 200);
    // plug keeps the smallest index at which PlugHangWait occurs, and -1 means not found. That is
    // why both bounds are checked: -1 alone would satisfy the "less than 8" test.
    int plug = -1, recursion = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (plug < 0 && frames[i].symbol == L"PlugHangWait") plug = int(i);
        if (frames[i].symbol.find(L"recurse_then_hang") != std::wstring::npos) ++recursion;
    }
    EXPECT_GE(plug, 0);
    EXPECT_LT(plug, 8);
    // The 200-frame limit leaves room for the 100 recursive frames as well as the wait above them
    // and the callers below.
    EXPECT_EQ(recursion, 100);
    EXPECT_GT(frames.size(), 100u);
}

// A timed hang in each kind of wait ends, when the test ends it or when its time is up, and
// the window answers again.
TEST(FakeTarget, TimedHangsRecover) {
    for (const wchar_t* mode : {L"plugin", L"system", L"busy"}) {
        for (bool ended_by_test : {true, false}) {
            SCOPED_TRACE(std::string(mode, mode + wcslen(mode)) + (ended_by_test ? " ended by the test" : " left alone"));
            FakeTarget t;
            // 60000 ms far outlasts the 15000 ms allowed for recovery, so an answer in that case
            // comes from end_hang and not from the timer. 1000 ms is short enough to run out
            // within the same allowance.
            std::wstring hang_ms = ended_by_test ? L"60000" : L"1000";
            ASSERT_TRUE(start_fake_target(t, fake_cdr_exe(), L"--delay-ms 0 --hang-ms " + hang_ms + L" --hang " + mode));
            ASSERT_TRUE(wait_until_hanging(t));
            HWND w = window_of(t.pid);
            ASSERT_NE(w, nullptr);
            // The silent window is checked only for the long hang. A 1000 ms hang could already be
            // over by the time the probe gives up.
            if (ended_by_test) {
                EXPECT_FALSE(answers(w, 300));
                EXPECT_FALSE(walk(t, 64).empty());   // a suspension in the middle does no harm
                ASSERT_TRUE(end_hang(t));
            }
            EXPECT_TRUE(window_answers_within(w, 15000));
            // Closing goes through the message loop, so the exit shows that the thread really
            // handles messages again after the hang.
            PostMessageW(w, WM_CLOSE, 0, 0);
            EXPECT_EQ(WaitForSingleObject(t.process, 10000), WAIT_OBJECT_0);
        }
    }
}

TEST(FakeTarget, HangStartsOnRequest) {
    FakeTarget t;
    ASSERT_TRUE(launch_fake_target(t, L"--hang font --hang-on-request"));
    HWND w = window_of(t.pid);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(window_answers_within(w, 15000));
    Sleep(500);   // longer than the default delay: no timer starts the hang
    EXPECT_TRUE(window_answers_within(w, 15000));
    EXPECT_FALSE(fake_target_file_exists(t.hanging_file));
    ASSERT_TRUE(request_hang(t));
    ASSERT_TRUE(wait_until_hanging(t));
    EXPECT_FALSE(answers(w, 300));
}

// The busy hang answers until asked, then stops answering while its thread runs the plug-in's
// loop: the innermost frame moves from sample to sample, the loop's callers stay below it.
TEST(FakeTarget, BusyHangMovesInThePlugInsLoop) {
    FakeTarget t;
    ASSERT_TRUE(launch_fake_target(t, L"--hang busy --hang-on-request"));
    HWND w = window_of(t.pid);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(window_answers_within(w, 15000));
    ASSERT_TRUE(request_hang(t));
    ASSERT_TRUE(wait_until_hanging(t));
    EXPECT_FALSE(answers(w, 300));

    std::vector<std::vector<StackFrame>> samples;
    // Collects every sample as text, one blank line between samples, purely so that a failed check
    // can show what was captured.
    std::wstring seen;
    for (int i = 0; i < 6; ++i) {
        CaptureResult r = capture_main_thread_stack(t.pid, t.thread_id);
        ASSERT_TRUE(r.ok) << std::string(r.error.begin(), r.error.end());
        for (const StackFrame& f : r.frames)
            seen += L"  " + to_wide(f.module_name) + L"!" + to_wide(f.symbol) + L"+" + std::to_wstring(f.displacement) + L"\n";
        seen += L"\n";
        samples.push_back(r.frames);
        // Lets the resumed thread run on before the next capture, so that the innermost frame has
        // a chance to differ.
        Sleep(20);
    }
    SampleFold fold = fold_samples(samples, 0);
    // Blocked would mean a thread standing still in a wait; here the samples must show it moving.
    EXPECT_FALSE(fold.blocked) << seen;
    bool loop_is_stable = false;
    for (const StackFrame& f : fold.stable_part)
        if (f.symbol == u"PlugBusyLoop" && lower(to_wide(f.module_name)) == L"myplug.cpg") loop_is_stable = true;
    EXPECT_TRUE(loop_is_stable) << seen;
    // The top of ours is one of the loop's functions (a rare sample may catch it checking the clock).
    const std::u16string loop_functions[] = {u"busy_mix", u"busy_fold", u"busy_scan", u"busy_round", u"PlugBusyLoop"};
    // Counts the samples whose innermost frame is in the loop. The names differ from each other,
    // so one sample adds at most 1. With six entries, at least five must match.
    size_t in_loop = 0;
    for (const StackFrame& top : fold.innermost)
        for (const std::u16string& name : loop_functions)
            if (top.symbol == name) ++in_loop;
    EXPECT_GE(in_loop, fold.innermost.size() - 1) << seen;
}

}  // namespace
