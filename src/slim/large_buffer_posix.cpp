#include "slim/large_buffer.h"

#include <sys/mman.h>

#include <system_error>

#include "slim/run_parts.h"

namespace {

constexpr size_t kPage = 4096;
constexpr size_t kLarge = size_t(8) << 20;   // smaller buffers are mapped as they are touched
constexpr int kPopulateWrite = 23;           // MADV_POPULATE_WRITE (Linux 5.14); systems without it refuse it

// The whole pages inside [from, from + n).
struct PageSpan {
    uintptr_t begin = 0, end = 0;
};
PageSpan pages_inside(const uint8_t* from, size_t n) {
    PageSpan s;
    s.begin = (uintptr_t(from) + kPage - 1) & ~uintptr_t(kPage - 1);
    s.end = (uintptr_t(from) + n) & ~uintptr_t(kPage - 1);
    if (s.end < s.begin) s.end = s.begin;
    return s;
}

void populate(uintptr_t from, uintptr_t to) { ::madvise(reinterpret_cast<void*>(from), to - from, kPopulateWrite); }

}  // namespace

void size_large_buffer(std::vector<uint8_t>& v, size_t n) {
    if (n >= kLarge && v.capacity() < n) {
        v.reserve(n);
        const PageSpan s = pages_inside(v.data(), n);
        if (s.end > s.begin) {
            // The kernel clears each fresh page; a few threads clear a large buffer faster.
            const size_t pages = (s.end - s.begin) / kPage;
            const size_t parts = parts_for(s.end - s.begin, size_t(2) << 20);
            run_parts(parts, [&](size_t part) {
                populate(s.begin + pages * part / parts * kPage, s.begin + pages * (part + 1) / parts * kPage);
            });
        }
    }
    v.resize(n);
}

LargeBufferRoom::LargeBufferRoom(std::vector<uint8_t>& v, size_t n) {
    v.reserve(v.size() + n);
    if (n < kLarge) return;
    const PageSpan s = pages_inside(v.data() + v.size(), n);
    try {
        mapper_ = std::thread([this, s] {
            // In steps small enough to stay just ahead of the filler and to stop soon.
            constexpr size_t kStep = size_t(1) << 20;
            for (uintptr_t at = s.begin; at < s.end && !stop_.load(std::memory_order_relaxed); at += kStep)
                populate(at, std::min<uintptr_t>(at + kStep, s.end));
        });
    } catch (const std::system_error&) {
        // No thread to be had: the pages are mapped as they are filled.
    }
}

LargeBufferRoom::~LargeBufferRoom() {
    stop_ = true;
    if (mapper_.joinable()) mapper_.join();
}
