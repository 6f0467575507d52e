/*
 * Plain vector growth: no pages are mapped ahead, no threads start.
 */
#include "slim/large_buffer.h"

void size_large_buffer(std::vector<uint8_t>& v, size_t n) { v.resize(n); }

LargeBufferRoom::LargeBufferRoom(std::vector<uint8_t>& v, size_t n) { v.reserve(v.size() + n); }

LargeBufferRoom::~LargeBufferRoom() = default;
