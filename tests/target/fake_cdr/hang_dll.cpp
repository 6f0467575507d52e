// One blocking export per DLL of the fake CorelDRAW. The same source is built five times, each
// time with HANG_EXPORT set to that DLL's export name, so every DLL owns a named frame.
#include <windows.h>

#include "hang_requests.h"

#ifndef HANG_EXPORT
#error "HANG_EXPORT must name the export"
#endif

// ms < 0: block forever on an event nobody sets; otherwise block for ms, or until a test sets
// the process's end-hang event, and return.
extern "C" __declspec(dllexport) __attribute__((noinline)) void HANG_EXPORT(int ms) {
    if (ms < 0) {
        HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        WaitForSingleObject(never, INFINITE);
        CloseHandle(never);
        return;
    }
    wchar_t name[64];
    fake_end_hang_event_name(GetCurrentProcessId(), name);
    HANDLE end_early = OpenEventW(SYNCHRONIZE, FALSE, name);
    if (end_early) {
        WaitForSingleObject(end_early, DWORD(ms));
        CloseHandle(end_early);
        return;
    }
    Sleep(DWORD(ms));
}
