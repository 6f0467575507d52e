// How a test steers the hangs of a running fake CorelDRAW. Shared by the fake and the tests, so
// neither side spells the message or the event name on its own.
#pragma once
#include <windows.h>

#include <cwchar>

// Posted to the main thread of a target started with --hang-on-request: the hang starts now.
constexpr UINT kFakeStartHangMessage = WM_APP + 1;

// A manual-reset event the target creates at start; setting it ends a timed hang (--hang-ms)
// before its time is up. One per process; the target resets it when its next hang starts.
inline void fake_end_hang_event_name(DWORD pid, wchar_t (&name)[64]) {
    swprintf(name, 64, L"tovrin_fake_end_hang_%lu", static_cast<unsigned long>(pid));
}
