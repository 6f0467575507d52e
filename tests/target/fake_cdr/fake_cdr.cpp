// A stand-in for CorelDRAW that the Wine tests start, watch, hang and end.
//
//   CorelDRW.exe [--hang plugin|print|font|core|thirdparty|system|recurse|busy] [--hang-ms N]
//                [--delay-ms N | --hang-on-request] [--hidden | --owned] [--ready FILE] [--hanging FILE]
//
// The main (window) thread hangs N ms (default 300) after its message loop runs, or, with
// --hang-on-request, when a test posts it kFakeStartHangMessage (hang_requests.h): inside one
// of the five DLLs it links, or only in a system wait, or 100 calls deep in the exe and then in
// the plug-in, or busy in a loop of the plug-in that never waits. With --hang-ms the hang ends after that time, or earlier when a test sets the
// process's end-hang event, and the window answers again; another request then hangs it again.
//
// The ready file is written from inside the message loop, so a target that is ready answers.
//
// What a walk of the hung main thread shows under Wine (module names as its symbol engine
// gives them):
//   plugin:  ntdll, kernelbase!WaitForMultipleObjectsEx, kernelbase!WaitForSingleObject,
//            myplug.cpg!PlugHangWait, coreldrw!start_hang, coreldrw!fake_main_proc, user32 ...,
//            coreldrw!wWinMain, ..., kernel32!BaseThreadInitThunk, ntdll!RtlUserThreadStart
//   print, font, core, thirdparty: the same with fakeprint!PrintHangWait, fakefont!FontHangWait,
//            crlcore!CoreHangWait, acmeutil!AcmeHangWait
//   system:  ntdll, kernelbase!WaitForMultipleObjectsEx, kernelbase!WaitForSingleObjectEx,
//            kernelbase!start_fiber (nothing of ours: the exe's own frames would read as a
//            CorelDRAW module)
//   recurse: the plug-in's frames, then 100 frames of coreldrw!recurse_then_hang
//   busy:    myplug.cpg!busy_mix, busy_fold or busy_scan at another offset in every sample (now
//            and then busy_round itself), myplug.cpg!busy_round (its offset names the leaf it
//            called), myplug.cpg!PlugBusyLoop, coreldrw!start_hang, ... as for plugin; no
//            system frame on top
#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <string>

#include "hang_requests.h"

extern "C" {
void PlugHangWait(int ms);
void PlugBusyLoop(int ms);
void PrintHangWait(int ms);
void FontHangWait(int ms);
void CoreHangWait(int ms);
void AcmeHangWait(int ms);
}

namespace {

enum class HangMode { None, Plugin, Print, Font, Core, ThirdParty, System, Recurse, Busy };

struct Options {
    HangMode hang = HangMode::None;
    int hang_ms = -1;   // -1: forever
    int delay_ms = 300;
    bool on_request = false;   // no timer: the hang waits for kFakeStartHangMessage
    bool hidden = false;
    bool owned = false;
    std::wstring ready_file;
    std::wstring hanging_file;
};

Options g_options;
HANDLE g_end_hang = nullptr;   // see fake_end_hang_event_name
constexpr UINT_PTR kHangTimer = 1;
constexpr UINT kReadyMessage = WM_APP + 2;   // posted to itself before the message loop

void touch_file(const std::wstring& path) {
    if (path.empty()) return;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(f, "1", 1, &written, nullptr);
    CloseHandle(f);
}

HangMode parse_mode(const wchar_t* s) {
    struct Name { const wchar_t* text; HangMode mode; };
    static const Name names[] = {
        {L"plugin", HangMode::Plugin}, {L"print", HangMode::Print}, {L"font", HangMode::Font},
        {L"core", HangMode::Core}, {L"thirdparty", HangMode::ThirdParty}, {L"system", HangMode::System},
        {L"recurse", HangMode::Recurse}, {L"busy", HangMode::Busy},
    };
    for (const Name& n : names)
        if (_wcsicmp(s, n.text) == 0) return n.mode;
    return HangMode::None;
}

Options parse_options() {
    Options o;
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return o;
    for (int i = 1; i < argc; ++i) {
        std::wstring a = argv[i];
        bool has_value = i + 1 < argc;
        if (a == L"--hang" && has_value) o.hang = parse_mode(argv[++i]);
        else if (a == L"--hang-ms" && has_value) o.hang_ms = _wtoi(argv[++i]);
        else if (a == L"--delay-ms" && has_value) o.delay_ms = _wtoi(argv[++i]);
        else if (a == L"--ready" && has_value) o.ready_file = argv[++i];
        else if (a == L"--hanging" && has_value) o.hanging_file = argv[++i];
        else if (a == L"--hang-on-request") o.on_request = true;
        else if (a == L"--hidden") o.hidden = true;
        else if (a == L"--owned") o.owned = true;
    }
    LocalFree(argv);
    return o;
}

// ---- "system": a wait with no frame of ours on the stack ----------------------------------
// The window thread switches to a fiber whose entry jumps straight into WaitForSingleObjectEx
// (no call, so no return address of the exe stays behind); the stack then holds only system
// frames. A recoverable hang ends with an APC that switches back to the thread's own fiber.
extern "C" {
HANDLE g_system_never_event = nullptr;
void system_wait_entry(void*);
}
asm(R"(
    .text
    .globl system_wait_entry
    .def system_wait_entry; .scl 2; .type 32; .endef
system_wait_entry:
    movq g_system_never_event(%rip), %rcx
    movl $0xffffffff, %edx
    movl $1, %r8d
    jmp *__imp_WaitForSingleObjectEx(%rip)
)");

void* g_window_fiber = nullptr;
void* g_wait_fiber = nullptr;

void CALLBACK back_to_window_fiber(ULONG_PTR) { SwitchToFiber(g_window_fiber); }

DWORD WINAPI wake_after(void* param) {
    HANDLE thread = param;
    if (g_end_hang) WaitForSingleObject(g_end_hang, DWORD(g_options.hang_ms));
    else Sleep(DWORD(g_options.hang_ms));   // as the DLL waits do without the event
    QueueUserAPC(back_to_window_fiber, thread, 0);
    CloseHandle(thread);
    return 0;
}

void hang_in_system_wait(int ms) {
    if (!g_system_never_event) g_system_never_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!g_window_fiber) g_window_fiber = ConvertThreadToFiber(nullptr);
    if (!g_window_fiber) return;
    g_wait_fiber = CreateFiber(0, reinterpret_cast<LPFIBER_START_ROUTINE>(system_wait_entry), nullptr);
    if (!g_wait_fiber) return;
    if (ms >= 0) {
        HANDLE self = nullptr;
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        HANDLE waker = CreateThread(nullptr, 0, wake_after, self, 0, nullptr);
        if (waker) CloseHandle(waker);
    }
    SwitchToFiber(g_wait_fiber);
    // Back after the APC: the abandoned wait fiber is never resumed.
    DeleteFiber(g_wait_fiber);
    g_wait_fiber = nullptr;
}

// ---- "recurse": 100 frames of the exe above the plug-in's wait ----------------------------
__attribute__((noinline)) int recurse_then_hang(int depth, int ms) {
    if (depth >= 100) {
        PlugHangWait(ms);
        return depth;
    }
    int r = recurse_then_hang(depth + 1, ms);
    return r + 0 * depth;   // work after the call keeps every frame
}

__attribute__((noinline)) void start_hang() {
    int ms = g_options.hang_ms;
    // A test that ended the last hang asks for the next: it lasts until it is ended again.
    if (g_end_hang) ResetEvent(g_end_hang);
    touch_file(g_options.hanging_file);
    switch (g_options.hang) {
        case HangMode::Plugin: PlugHangWait(ms); break;
        case HangMode::Print: PrintHangWait(ms); break;
        case HangMode::Font: FontHangWait(ms); break;
        case HangMode::Core: CoreHangWait(ms); break;
        case HangMode::ThirdParty: AcmeHangWait(ms); break;
        case HangMode::System: hang_in_system_wait(ms); break;
        case HangMode::Recurse: recurse_then_hang(1, ms); break;
        case HangMode::Busy: PlugBusyLoop(ms); break;
        case HangMode::None: break;
    }
}

LRESULT CALLBACK fake_main_proc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
        case kReadyMessage:
            touch_file(g_options.ready_file);
            if (g_options.hang != HangMode::None && !g_options.on_request)
                SetTimer(window, kHangTimer, UINT(g_options.delay_ms), nullptr);
            return 0;
        case kFakeStartHangMessage:
            start_hang();
            return 0;
        case WM_TIMER:
            if (wparam == kHangTimer) {
                KillTimer(window, kHangTimer);
                start_hang();
                return 0;
            }
            break;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(window, msg, wparam, lparam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    g_options = parse_options();
    wchar_t end_hang_name[64];
    fake_end_hang_event_name(GetCurrentProcessId(), end_hang_name);
    g_end_hang = CreateEventW(nullptr, TRUE, FALSE, end_hang_name);

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = fake_main_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = L"FakeCorelDrawMain";
    if (!RegisterClassExW(&wc)) return 1;

    HWND owner = nullptr;
    if (g_options.owned) {
        owner = CreateWindowExW(0, L"FakeCorelDrawMain", L"Fake CorelDRAW owner", WS_OVERLAPPEDWINDOW,
                                CW_USEDEFAULT, CW_USEDEFAULT, 200, 100, nullptr, nullptr, instance, nullptr);
        if (!owner) return 1;
    }
    HWND window = CreateWindowExW(0, L"FakeCorelDrawMain", L"Fake CorelDRAW", WS_OVERLAPPEDWINDOW, 100, 100,
                                  400, 300, owner, nullptr, instance, nullptr);
    if (!window) return 1;
    if (!g_options.hidden) {
        ShowWindow(window, SW_SHOWNORMAL);
        UpdateWindow(window);
    }
    PostMessageW(window, kReadyMessage, 0, 0);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // A hang request comes as a thread message; the window procedure starts the hang, so
        // the stack is the same as after the timer.
        if (msg.hwnd == nullptr && msg.message == kFakeStartHangMessage) msg.hwnd = window;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
