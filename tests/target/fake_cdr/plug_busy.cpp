// The plug-in's busy hang: a loop that never waits and keeps calling through a few functions of
// its own, so the innermost frame changes from one instant to the next while the outer frames
// (PlugBusyLoop and the exe's below it) stay the same. Built into myplug.cpg only.
#include <windows.h>

#include "hang_requests.h"

namespace {

volatile unsigned g_sink = 0;   // the loops' results go here, so no work is dropped

// Three leaves of different lengths, each a plain arithmetic loop.
__attribute__((noinline)) unsigned busy_mix(unsigned x) {
    for (int i = 0; i < 20000; ++i) x = x * 1103515245u + 12345u;
    return x;
}

__attribute__((noinline)) unsigned busy_fold(unsigned x) {
    for (int i = 0; i < 30000; ++i) x ^= (x << 7) | (x >> 25);
    return x;
}

__attribute__((noinline)) unsigned busy_scan(unsigned x) {
    unsigned count = 0;
    for (int i = 0; i < 40000; ++i) count += (x >> (i & 31)) & 1u;
    return x + count;
}

// One round of the loop: every leaf once, one level below the loop itself.
__attribute__((noinline)) unsigned busy_round(unsigned x) {
    x = busy_mix(x);
    x = busy_fold(x);
    x = busy_scan(x);
    return x;
}

}  // namespace

// ms < 0: busy forever; otherwise busy for ms, or until a test sets the process's end-hang
// event, and return. The clock and the event are looked at every 20 rounds (a few ms), so
// nearly every instant is spent in the rounds.
extern "C" __declspec(dllexport) __attribute__((noinline)) void PlugBusyLoop(int ms) {
    HANDLE end_early = nullptr;
    if (ms >= 0) {
        wchar_t name[64];
        fake_end_hang_event_name(GetCurrentProcessId(), name);
        end_early = OpenEventW(SYNCHRONIZE, FALSE, name);
    }
    const ULONGLONG deadline = GetTickCount64() + ULONGLONG(ms < 0 ? 0 : ms);
    unsigned x = GetCurrentThreadId();
    for (;;) {
        for (int i = 0; i < 20; ++i) x = busy_round(x);
        g_sink = x;
        if (ms < 0) continue;
        if (GetTickCount64() >= deadline) break;
        if (end_early && WaitForSingleObject(end_early, 0) == WAIT_OBJECT_0) break;
    }
    if (end_early) CloseHandle(end_early);
}
