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
// none), to be filled by appending. Where the system allows it, two threads map the room's
// pages front to back meanwhile (two map fresh memory about twice as fast as one), so that
// mapping and filling overlap instead of adding up; the filler never waits for them (a page
// it reaches first it maps itself). They are stopped and joined when the room goes.
class LargeBufferRoom {
public:
    LargeBufferRoom(std::vector<uint8_t>& v, size_t n);
    LargeBufferRoom(const LargeBufferRoom&) = delete;
    LargeBufferRoom& operator=(const LargeBufferRoom&) = delete;
    ~LargeBufferRoom();

private:
    std::atomic<uintptr_t> next_{0};   // the next step of pages to map
    uintptr_t end_ = 0;
    std::vector<std::thread> mappers_;
    void map_steps();
};
