// One blocking export per DLL of the fake CorelDRAW. The same source is built five times, each
// time with HANG_EXPORT set to that DLL's export name, so every DLL owns a named frame.
#include <windows.h>

#ifndef HANG_EXPORT
#error "HANG_EXPORT must name the export"
#endif

// ms < 0: block forever on an event nobody sets; otherwise block for ms in short sleeps and return.
extern "C" __declspec(dllexport) __attribute__((noinline)) void HANG_EXPORT(int ms) {
    if (ms < 0) {
        HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        WaitForSingleObject(never, INFINITE);
        CloseHandle(never);
        return;
    }
    ULONGLONG end = GetTickCount64() + ULONGLONG(ms);
    while (GetTickCount64() < end) Sleep(50);
}
