// Sizing of the large byte buffers of slimming (the file read whole, decoded entries).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>
#if defined(__linux__)
#include <sys/mman.h>

#include "slim/run_parts.h"
#endif

// Resizes `v` to `n` bytes. Large buffers have their pages mapped in one call before the
// first touch: where page faults are expensive the first touch of each fresh 4 KB page can
// dominate the whole pipeline, and one populate call replaces tens of thousands of them.
inline void size_large_buffer(std::vector<uint8_t>& v, size_t n) {
#if defined(__linux__)
    constexpr size_t kPage = 4096;
    constexpr int kPopulateWrite = 23;   // MADV_POPULATE_WRITE, Linux 5.14; older kernels refuse it
    if (n >= (size_t(8) << 20) && v.capacity() < n) {
        v.reserve(n);
        const uintptr_t begin = (uintptr_t(v.data()) + kPage - 1) & ~uintptr_t(kPage - 1);
        const uintptr_t end = (uintptr_t(v.data()) + n) & ~uintptr_t(kPage - 1);
        if (end > begin) {
            // The kernel clears each fresh page; a few threads clear a large buffer faster.
            const size_t pages = (end - begin) / kPage;
            const size_t parts = parts_for(end - begin, size_t(2) << 20);
            run_parts(parts, [&](size_t part) {
                const uintptr_t from = begin + pages * part / parts * kPage, to = begin + pages * (part + 1) / parts * kPage;
                ::madvise(reinterpret_cast<void*>(from), to - from, kPopulateWrite);
            });
        }
    }
#endif
    v.resize(n);
}
