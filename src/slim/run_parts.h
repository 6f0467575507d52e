// Work on a large buffer split between a few threads: clearing fresh pages and checksumming
// run several times faster that way.
#pragma once
#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

// How many parts `size` bytes are split into: at most four, no more than there are
// processors, and none smaller than `part_min`. The processor count is asked once: the query
// costs microseconds, more than a small part's work.
inline size_t parts_for(size_t size, size_t part_min) {
    if (size / part_min < 2) return 1;
    static const size_t processors = std::max(1u, std::thread::hardware_concurrency());
    return std::min<size_t>({4, processors, size / part_min});
}

// Runs work(0) ... work(parts - 1) side by side and returns once all are done. work(0) runs on
// the calling thread, and so does any part whose thread cannot be had.
template <class Work>
void run_parts(size_t parts, const Work& work) {
    std::vector<std::thread> helpers;
    helpers.reserve(parts);
    for (size_t part = 1; part < parts; ++part) {
        try {
            helpers.emplace_back(work, part);
        } catch (const std::system_error&) {
            work(part);
        }
    }
    if (parts > 0) work(0);
    for (auto& t : helpers) t.join();
}
