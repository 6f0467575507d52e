#include "slim/large_buffer.h"

#include <sys/mman.h>

#include <algorithm>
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
    next_ = s.begin;
    end_ = s.end;
    const size_t mappers = std::min<size_t>(2, std::max(1u, std::thread::hardware_concurrency()));
    for (size_t i = 0; i < mappers; ++i) {
        try {
            mappers_.emplace_back([this] { map_steps(); });
        } catch (const std::system_error&) {
            break;   // the pages are mapped as they are filled
        }
    }
}

void LargeBufferRoom::map_steps() {
    // Steps small enough to stay just ahead of the filler and to stop soon.
    constexpr uintptr_t kStep = uintptr_t(1) << 20;
    for (uintptr_t at; (at = next_.fetch_add(kStep)) < end_;) populate(at, std::min(at + kStep, end_));
}

LargeBufferRoom::~LargeBufferRoom() {
    next_ = end_;
    for (auto& t : mappers_) t.join();
}
