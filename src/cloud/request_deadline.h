// The deadline of a request to the web service: whatever the peer does (never answering, or
// sending one byte at a time), a request ends within kRequestDeadlineMs in all, connecting,
// sending, the headers and the whole body together.
#pragma once
#include <cstdint>

inline constexpr uint32_t kRequestDeadlineMs = 20000;

// A moment on a millisecond clock that never goes back (GetTickCount64 on Windows).
struct RequestDeadline {
    uint64_t end_ms = 0;
};

// budget_ms after now_ms; a clock near its end saturates instead of wrapping into the past.
RequestDeadline deadline_after(uint64_t now_ms, uint32_t budget_ms);

// What is left of the deadline at now_ms: 0 once it has come.
uint32_t remaining_ms(RequestDeadline deadline, uint64_t now_ms);

// The end of a request is part of the deadline too: closing it waits until the network layer
// has let go of it. The steps (connect, send, headers, body) get the budget less this share,
// a quarter of it at most, 1 s for the real deadline; closing gets the rest.
inline constexpr uint32_t kCloseShareMs = 1000;
uint32_t steps_budget_ms(uint32_t budget_ms);
