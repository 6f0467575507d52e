// Sizing of the large byte buffers of slimming (the file read whole, decoded entries).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

// Resizes `v` to `n` bytes. Where the system allows it, large buffers have their pages mapped
// in one call before the first touch: where page faults are expensive the first touch of each
// fresh 4 KB page can dominate the whole pipeline, and one populate call replaces tens of
// thousands of them (large_buffer_posix.cpp; Windows resizes plainly).
void size_large_buffer(std::vector<uint8_t>& v, size_t n);

// Room for `n` more bytes in `v` (its capacity, reserved here; std::bad_alloc when there is
// none), to be filled by appending. Where the system allows it, a thread of its own maps the
// room's pages front to back meanwhile, so that mapping fresh memory and filling it overlap
// instead of adding up; the filler never waits for it (a page it reaches first it maps
// itself). The thread is stopped and joined when the room goes.
class LargeBufferRoom {
public:
    LargeBufferRoom(std::vector<uint8_t>& v, size_t n);
    LargeBufferRoom(const LargeBufferRoom&) = delete;
    LargeBufferRoom& operator=(const LargeBufferRoom&) = delete;
    ~LargeBufferRoom();

private:
    std::atomic<bool> stop_{false};
    std::thread mapper_;
};
