#include "slim/large_buffer.h"

#include <sys/mman.h>

#include "slim/run_parts.h"

void size_large_buffer(std::vector<uint8_t>& v, size_t n) {
    constexpr size_t kPage = 4096;
    constexpr int kPopulateWrite = 23;   // MADV_POPULATE_WRITE (Linux 5.14); systems without it refuse it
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
    v.resize(n);
}
