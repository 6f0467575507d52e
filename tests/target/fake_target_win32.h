// Starting, watching and ending the fake CorelDRAW (tests/target/fake_cdr) from a Win32 test.
// Header-only, so any test program can include it as "target/fake_target_win32.h".
//
//   FakeTarget t;
//   ASSERT_TRUE(start_fake_target(t, fake_cdr_exe(), L"--hang plugin --delay-ms 0"));
//   ASSERT_TRUE(wait_until_hanging(t));
//   ... t.pid, t.thread_id ...
//   stop_fake_target(t);            // also done by the destructor
//
// A test that must see the target answer first starts it with --hang-on-request and calls
// request_hang when it is done; no timer races a busy machine. end_hang ends a --hang-ms hang.
//
// The build folder comes from TOVRIN_BUILD_DIR (a Linux path, reached through Wine's Z: drive).
#pragma once
#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <string>

#include "target/fake_cdr/hang_requests.h"

struct FakeTarget {
    HANDLE process = nullptr;
    uint32_t pid = 0;
    uint32_t thread_id = 0;      // the primary thread: it creates and owns the main window
    std::wstring ready_file;     // written by the target once its window is shown
    std::wstring hanging_file;   // written just before its main thread starts to hang

    FakeTarget() = default;
    FakeTarget(const FakeTarget&) = delete;
    FakeTarget& operator=(const FakeTarget&) = delete;
    ~FakeTarget();
};

// Windows path of a Linux path: /x/y -> Z:\x\y.
inline std::wstring fake_target_windows_path(const std::wstring& linux_path) {
    std::wstring out = L"Z:";
    for (wchar_t c : linux_path) out.push_back(c == L'/' ? L'\\' : c);
    return out;
}

// The folder that holds CorelDRW.exe and its DLLs; empty when TOVRIN_BUILD_DIR is not set.
inline std::wstring fake_cdr_dir() {
    wchar_t buf[1024] = {};
    DWORD n = GetEnvironmentVariableW(L"TOVRIN_BUILD_DIR", buf, 1024);
    if (n == 0 || n >= 1024) return {};
    std::wstring dir = buf;
    if (!dir.empty() && dir[0] == L'/') dir = fake_target_windows_path(dir);
    return dir + L"\\fake_cdr";
}

// variant: L"" CorelDRW.exe with a version resource; L"nover" without one;
// L"case" the same program as corelDRW.EXE.
inline std::wstring fake_cdr_exe(const std::wstring& variant = L"") {
    std::wstring dir = fake_cdr_dir();
    if (dir.empty()) return {};
    if (variant.empty()) return dir + L"\\CorelDRW.exe";
    if (variant == L"case") return dir + L"\\case\\corelDRW.EXE";
    return dir + L"\\" + variant + L"\\CorelDRW.exe";
}

inline bool fake_target_file_exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline bool wait_for_file(const std::wstring& path, DWORD timeout_ms) {
    ULONGLONG end = GetTickCount64() + timeout_ms;
    for (;;) {
        if (fake_target_file_exists(path)) return true;
        if (GetTickCount64() >= end) return false;
        Sleep(20);
    }
}

// Ends the process (TerminateProcess on our own handle) and waits until it is gone.
inline bool stop_fake_target(FakeTarget& t) {
    bool gone = true;
    if (t.process) {
        TerminateProcess(t.process, 1);
        gone = WaitForSingleObject(t.process, 10000) == WAIT_OBJECT_0;
        CloseHandle(t.process);
    }
    t.process = nullptr;
    if (!t.ready_file.empty()) DeleteFileW(t.ready_file.c_str());
    if (!t.hanging_file.empty()) DeleteFileW(t.hanging_file.c_str());
    t.ready_file.clear();
    t.hanging_file.clear();
    return gone;
}

inline FakeTarget::~FakeTarget() { stop_fake_target(*this); }

// Starts exe with the given extra arguments (see fake_cdr.cpp); the ready and hanging files
// are chosen here. Does not wait: call wait_until_ready or wait_until_hanging.
inline bool start_fake_target(FakeTarget& t, const std::wstring& exe, const std::wstring& args = L"") {
    stop_fake_target(t);
    static unsigned counter = 0;
    wchar_t temp[MAX_PATH + 1] = {};
    if (GetTempPathW(MAX_PATH + 1, temp) == 0) return false;
    std::wstring base = std::wstring(temp) + L"tovrin_fake_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                        std::to_wstring(GetTickCount64()) + L"_" + std::to_wstring(++counter);
    t.ready_file = base + L".ready";
    t.hanging_file = base + L".hanging";
    DeleteFileW(t.ready_file.c_str());
    DeleteFileW(t.hanging_file.c_str());

    std::wstring dir = exe.substr(0, exe.find_last_of(L'\\'));
    std::wstring cmd = L"\"" + exe + L"\" --ready \"" + t.ready_file + L"\" --hanging \"" + t.hanging_file + L"\"";
    if (!args.empty()) cmd += L" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    t.process = pi.hProcess;
    t.pid = pi.dwProcessId;
    t.thread_id = pi.dwThreadId;
    return true;
}

inline bool wait_until_ready(const FakeTarget& t, DWORD timeout_ms = 30000) {
    return t.process && wait_for_file(t.ready_file, timeout_ms);
}

// The hanging file appears just before the wait starts; settle_ms lets the thread get into it.
inline bool wait_until_hanging(const FakeTarget& t, DWORD timeout_ms = 30000, DWORD settle_ms = 200) {
    if (!t.process || !wait_for_file(t.hanging_file, timeout_ms)) return false;
    Sleep(settle_ms);
    return true;
}

// For a target started with --hang-on-request: its main thread starts to hang now.
inline bool request_hang(const FakeTarget& t) {
    return t.process && PostThreadMessageW(t.thread_id, kFakeStartHangMessage, 0, 0);
}

// Ends a timed hang (--hang-ms) now instead of when its time is up.
inline bool end_hang(const FakeTarget& t) {
    wchar_t name[64];
    fake_end_hang_event_name(t.pid, name);
    HANDLE e = OpenEventW(EVENT_MODIFY_STATE, FALSE, name);
    if (!e) return false;
    bool ok = SetEvent(e) != 0;
    CloseHandle(e);
    return ok;
}

// True once the window answers, probed again and again until within_ms has passed. One long
// probe says less: SMTO_ABORTIFHUNG refuses at once a window whose thread has not read its
// queue for five seconds, even if it reads it a moment later.
inline bool window_answers_within(HWND w, DWORD within_ms) {
    ULONGLONG end = GetTickCount64() + within_ms;
    do {
        DWORD_PTR result = 0;
        if (SendMessageTimeoutW(w, WM_NULL, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG, 500, &result)) return true;
        Sleep(50);
    } while (GetTickCount64() < end);
    return false;
}

// Starts the target and waits until its window is shown and its message loop runs.
inline bool launch_fake_target(FakeTarget& t, const std::wstring& args = L"", const std::wstring& variant = L"") {
    return start_fake_target(t, fake_cdr_exe(variant), args) && wait_until_ready(t);
}
