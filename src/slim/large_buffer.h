// Sizing of the large byte buffers of slimming (the file read whole, decoded entries).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Resizes `v` to `n` bytes. Where the system allows it, large buffers have their pages mapped
// in one call before the first touch: where page faults are expensive the first touch of each
// fresh 4 KB page can dominate the whole pipeline, and one populate call replaces tens of
// thousands of them (large_buffer_posix.cpp; Windows resizes plainly).
void size_large_buffer(std::vector<uint8_t>& v, size_t n);
