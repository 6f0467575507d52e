// A DLL without debug information (linked with -s), so only its export table names its code.
// The capture tests run a thread of their own in ExportHangWait.
#include <windows.h>

static HANDLE g_release = nullptr;
static HANDLE g_entered = nullptr;

extern "C" __declspec(dllexport) __attribute__((noinline)) int ExportHangFirst(int x) { return x * 3 + 1; }

// A thread start routine: blocks until ExportHangRelease.
extern "C" __declspec(dllexport) __attribute__((noinline)) DWORD WINAPI ExportHangWait(void*) {
    SetEvent(g_entered);
    WaitForSingleObject(g_release, INFINITE);
    return ExportHangFirst(1) == 4 ? 0 : 1;
}

extern "C" __declspec(dllexport) void ExportHangRelease() { SetEvent(g_release); }

// True once a thread is inside ExportHangWait; waits up to ms for it.
extern "C" __declspec(dllexport) BOOL ExportHangEntered(DWORD ms) {
    return WaitForSingleObject(g_entered, ms) == WAIT_OBJECT_0;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        g_entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    return TRUE;
}
