#include "slim/deflate_parts.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

struct Part {
    std::vector<uint8_t>* stream = nullptr;   // one of the buffers, while the part holds it
    size_t size = 0;
    bool done = false;
    bool ok = false;
};

// Whether a large part is not worth the search: three samples of it (start, middle, end)
// each fail to shrink by 1 %. Data compressed already (embedded images, fonts) is stored then
// at the speed of a copy, for a loss of a fraction of a percent at most.
constexpr size_t kSample = 32 << 10;
bool looks_incompressible(std::span<const uint8_t> piece, int level, std::vector<uint8_t>& room) {
    if (piece.size() < 8 * kSample) return false;
    room.resize(kSample - kSample / 100);
    for (const size_t at : {size_t(0), piece.size() / 2 - kSample / 2, piece.size() - kSample})
        if (deflate_raw_into(piece.subspan(at, kSample), room, level).ok) return false;
    return true;
}

void compress_part(std::span<const uint8_t> input, size_t index, size_t parts, int level, Part& part) {
    const size_t from = index * kDeflatePartSize;
    const std::span<const uint8_t> piece = input.subspan(from, std::min(kDeflatePartSize, input.size() - from));
    try {
        if (looks_incompressible(piece, level, *part.stream)) level = 0;
        part.stream->resize(deflate_raw_bound(piece.size()));
        const DeflateResult r = deflate_raw_part_into(piece, *part.stream, index + 1 == parts, level);
        part.ok = r.ok;
        part.size = r.size;
    } catch (const std::bad_alloc&) {
        part.ok = false;
    }
}

}  // namespace

bool deflate_in_parts_pays(std::span<const uint8_t> input, unsigned threads, int level) {
    size_t parts = std::max<size_t>(1, (input.size() + kDeflatePartSize - 1) / kDeflatePartSize);
    // A last part too small to be sampled decides nothing beside others: what deflating it
    // could save (a fraction of its few hundred KB) costs the whole stream going through the
    // deflater, and the data out twice when the stream comes out larger after all.
    if (parts > 1 && input.size() - (parts - 1) * kDeflatePartSize < 8 * kSample) --parts;
    std::atomic<size_t> next{0};
    std::atomic<bool> pays{false};
    auto probe = [&] {
        std::vector<uint8_t> room;
        try {
            for (size_t k; !pays && (k = next++) < parts;) {
                const size_t from = k * kDeflatePartSize;
                if (!looks_incompressible(input.subspan(from, std::min(kDeflatePartSize, input.size() - from)), level, room))
                    pays = true;
            }
        } catch (const std::bad_alloc&) {
            pays = true;   // no samples to be had: deflating decides
        }
    };
    std::vector<std::thread> helpers;
    for (size_t k = 1; k < std::min<size_t>(std::max(1u, threads), parts); ++k) {
        try {
            helpers.emplace_back(probe);
        } catch (const std::system_error&) {
            break;
        }
    }
    probe();
    for (auto& t : helpers) t.join();
    return pays;
}

DeflatePartsResult deflate_in_parts(std::span<const uint8_t> input,
                                    const std::function<bool(std::span<const uint8_t>)>& write, unsigned threads,
                                    int level) {
    DeflatePartsResult result;
    const size_t parts = std::max<size_t>(1, (input.size() + kDeflatePartSize - 1) / kDeflatePartSize);
    std::vector<Part> slots(parts);
    const size_t workers = std::min<size_t>(std::max(1u, threads), parts);
    // Parts compressed but not yet written, at most: each has one of these buffers, which go
    // round (a buffer of its own for every part would leave the whole stream's worth of
    // memory with the allocator).
    const size_t ahead = workers + 2;
    std::vector<std::vector<uint8_t>> buffers(ahead);
    std::vector<std::vector<uint8_t>*> free_buffers;
    for (auto& b : buffers) free_buffers.push_back(&b);

    std::mutex lock;
    std::condition_variable changed;
    size_t next_part = 0;
    bool stop = false;
    auto work = [&] {
        for (;;) {
            size_t index;
            {
                std::unique_lock<std::mutex> hold(lock);
                changed.wait(hold, [&] { return stop || next_part == parts || !free_buffers.empty(); });
                if (stop || next_part == parts) return;
                index = next_part++;
                slots[index].stream = free_buffers.back();
                free_buffers.pop_back();
            }
            compress_part(input, index, parts, level, slots[index]);
            std::lock_guard<std::mutex> hold(lock);
            slots[index].done = true;
            changed.notify_all();
        }
    };
    std::vector<std::thread> helpers;
    if (workers > 1) {
        for (size_t k = 0; k < workers; ++k) {
            try {
                helpers.emplace_back(work);
            } catch (const std::system_error&) {
                break;   // fewer threads: the parts still get done
            }
        }
    }

    bool ok = true;
    for (size_t w = 0; w < parts && ok; ++w) {
        Part& part = slots[w];
        if (helpers.empty()) {
            part.stream = &buffers[0];
            compress_part(input, w, parts, level, part);
        } else {
            std::unique_lock<std::mutex> hold(lock);
            changed.wait(hold, [&] { return part.done; });
        }
        if (!part.ok) {
            ok = false;
        } else if (!write({part.stream->data(), part.size})) {
            ok = false;
            result.write_failed = true;
        } else {
            result.size += part.size;
        }
        std::lock_guard<std::mutex> hold(lock);
        if (!helpers.empty()) free_buffers.push_back(part.stream);
        part.stream = nullptr;
        if (!ok) stop = true;
        changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        stop = true;
        changed.notify_all();
    }
    for (auto& t : helpers) t.join();
    result.ok = ok;
    return result;
}
