#include "slim/slim_transforms.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "slim/cdr_analysis.h"
#include "slim/le_bytes.h"
#include "slim/riff_chunks.h"

namespace {

void append(std::vector<uint8_t>& out, const uint8_t* p, uint64_t n) { out.insert(out.end(), p, p + n); }

// Copies the range [start, end) into `out` without the wanted chunks. Lists are rebuilt in
// place in `out`: header first, children after it, then the header's size is patched.
void strip_range(const uint8_t* b, uint64_t start, uint64_t end, int depth, const char* id, std::vector<uint8_t>& out,
                 int32_t& removed) {
    if (start + 8 > end) return;
    if (depth >= 8) {
        append(out, b + start, end - start);   // too deep to search: carried over unchanged
        return;
    }
    walk_riff_chunks(b, start, end, [&](const RiffChunk& c) {
        if (c.damaged) {
            append(out, b + c.offset, c.span);   // the rest is carried over unsearched
        } else if (chunk_has_id(b, c, id)) {
            ++removed;
        } else if (is_riff_list(b, c)) {
            const size_t header = out.size();
            append(out, b + c.offset, 12);   // id, size (patched below), list type
            strip_range(b, c.offset + 12, c.offset + 8 + uint64_t(c.size), depth + 1, id, out, removed);
            const uint64_t child = out.size() - header - 8;
            store_le32(out.data() + header + 4, uint32_t(child));
            if (child & 1) out.push_back(0);
        } else {
            append(out, b + c.offset, c.span);
        }
        return true;
    });
}

// The same walk done inside the buffer itself: the output never gets ahead of the input,
// because it is the input minus what was dropped, so each chunk moves down (or stays).
// The one exception is the zero byte after a list with an odd length whose own pad byte is
// missing from the input (it ended its range). That can only happen while nothing before
// it has changed, so the buffer is still exactly the input: the walk reports it and the
// copying walk above takes over.
// Following bytes still arriving, the walk waits for the bytes it reads or overwrites, keeps
// the lists it is inside, and tells `out` what is final now and then.
struct InPlace {
    uint8_t* b;
    uint64_t w;   // next output position, always <= the next unread input position
    const char* id;
    int32_t removed;
    const ArrivingBytes* arriving = nullptr;
    StrippedSoFar* out = nullptr;
    uint64_t step = 0;
    std::vector<uint64_t> open;   // the lists the walk is inside: where their headers go
    uint64_t told = 0;

    bool until(uint64_t end) const { return arriving == nullptr || arriving->until(end); }
    void tell() {
        if (out == nullptr || w < told + step) return;
        out->publish(w, open);
        told = w;
    }
};

bool strip_range_in_place(InPlace& s, uint64_t start, uint64_t end, int depth) {
    if (start + 8 > end) return true;
    auto move_down = [&](uint64_t from, uint64_t n) {
        if (!s.until(from + n)) return false;
        if (s.w != from) std::memmove(s.b + s.w, s.b + from, n);
        s.w += n;
        s.tell();
        return true;
    };
    if (depth >= 8) return move_down(start, end - start);
    auto visit = [&](const RiffChunk& c) {
        if (c.damaged) return move_down(c.offset, c.span);
        if (chunk_has_id(s.b, c, s.id)) {
            ++s.removed;
        } else if (is_riff_list(s.b, c)) {
            // Open before its header moves: whoever is told of the move knows its size may change.
            const uint64_t header = s.w;
            s.open.push_back(header);
            if (!move_down(c.offset, 12)) return false;
            if (!strip_range_in_place(s, c.offset + 12, c.offset + 8 + uint64_t(c.size), depth + 1)) return false;
            s.open.pop_back();
            const uint64_t child = s.w - header - 8;
            store_le32(s.b + header + 4, uint32_t(child));
            if (child & 1) {
                if (s.w >= c.offset + c.span) return false;   // no room for the pad byte (see above)
                s.b[s.w++] = 0;
            }
        } else {
            return move_down(c.offset, c.span);
        }
        return true;
    };
    return walk_riff_chunks(s.b, start, end, visit, riff_size_field, [&s](uint64_t to) { return s.until(to); });
}

}  // namespace

int32_t strip_riff_chunks(std::vector<uint8_t>& riff, std::string_view id) {
    if (!is_riff(riff, 12) || id.size() != 4) return -1;
    // The count walks exactly the chunks the strip would visit; nothing to do, nothing built.
    if (count_riff_chunks(riff, id) == 0) return 0;
    // Removing only ever shortens the stream, so it is rebuilt where it is, saving a copy
    // of the whole document data. (The count above guarantees a removal, so a finished
    // in-place walk always has its result taken.)
    InPlace in_place{riff.data(), 12, id.data(), 0};
    if (strip_range_in_place(in_place, 12, riff.size(), 0) && in_place.removed > 0) {
        riff.resize(size_t(in_place.w));
        store_le32(riff.data() + 4, uint32_t(riff.size() - 8));
        return in_place.removed;
    }
    std::vector<uint8_t> out(riff.begin(), riff.begin() + 12);
    out.reserve(riff.size());
    int32_t removed = 0;
    strip_range(riff.data(), 12, riff.size(), 0, id.data(), out, removed);
    if (removed == 0) return 0;
    store_le32(out.data() + 4, uint32_t(out.size() - 8));
    riff = std::move(out);
    return removed;
}

void StrippedSoFar::publish(uint64_t end, const std::vector<uint64_t>& open) {
    {
        std::lock_guard lock(m_);
        end_ = end;
        open_ = open;
    }
    changed_.notify_all();
}

void StrippedSoFar::finish(bool walked, int32_t removed) {
    {
        std::lock_guard lock(m_);
        finished_ = true;
        walked_ = walked;
        removed_ = removed;
        open_.clear();
    }
    changed_.notify_all();
}

StrippedSoFar::Snapshot StrippedSoFar::wait_beyond(uint64_t have) const {
    std::unique_lock lock(m_);
    changed_.wait(lock, [&] { return finished_ || end_ > have; });
    return {end_, open_, finished_, walked_, removed_};
}

StrippedSoFar::Snapshot StrippedSoFar::outcome() const {
    std::unique_lock lock(m_);
    changed_.wait(lock, [&] { return finished_; });
    return {end_, open_, finished_, walked_, removed_};
}

void strip_riff_chunks_following(uint64_t size, std::string_view id, const ArrivingBytes& counted,
                                 StrippedSoFar& out, uint64_t step) {
    if (id.size() != 4 || !counted.until(std::min<uint64_t>(12, size))) {
        out.finish(false, 0);
        return;
    }
    uint8_t* b = counted.bytes();
    if (!is_riff({b, size_t(size)}, 12)) {
        out.finish(false, -1);
        return;
    }
    InPlace in_place{b, 12, id.data(), 0, &counted, &out, step};
    const bool walked = strip_range_in_place(in_place, 12, size, 0);
    if (walked) out.publish(in_place.w, {});
    out.finish(walked, in_place.removed);
}

bool repair_riff_sizes(std::vector<uint8_t>& riff, std::vector<uint64_t>* clamped) {
    if (!is_riff(riff, 12)) return false;
    while (riff.size() % 4 != 0 && riff.size() < 0xFFFFFFFFull) riff.push_back(0);
    const uint32_t length = uint32_t(riff.size());
    uint8_t* b = riff.data();
    store_le32(b + 4, length - 8);
    if (length < 20) return true;
    // A size that runs past the end is cut to the bytes present; that chunk is the last.
    auto clamp = [b, clamped](const RiffChunk& c, uint64_t end) {
        const uint32_t size = c.damaged ? uint32_t(end - c.offset - 8) : c.size;
        if (c.damaged) {
            store_le32(b + c.offset + 4, size);
            if (clamped != nullptr) clamped->push_back(c.offset + 4);
        }
        return size;
    };
    walk_riff_chunks(b, 12, length, [&](const RiffChunk& c) {
        const uint32_t size = clamp(c, length);
        // A compressed section's bytes are no chunks: nothing inside it is touched.
        if (size >= 4 && chunk_has_id(b, c, "LIST") && std::memcmp(b + c.offset + 8, "cmpr", 4) != 0) {
            const uint64_t list_end = c.offset + 8 + size;
            walk_riff_chunks(b, c.offset + 12, list_end, [&](const RiffChunk& child) {
                clamp(child, list_end);
                return true;
            });
        }
        return true;
    });
    return true;
}

uint32_t clear_color_styles(std::vector<uint8_t>& palette) {
    const uint32_t count = count_color_styles(palette);
    if (count == 0) return 0;
    const PaletteSpan list = color_list_span(palette);
    static const std::string_view kEmpty = "<colors><page></page></colors>";
    std::vector<uint8_t> out;
    out.reserve(palette.size());
    out.insert(out.end(), palette.begin(), palette.begin() + std::ptrdiff_t(list.begin));
    out.insert(out.end(), kEmpty.begin(), kEmpty.end());
    out.insert(out.end(), palette.begin() + std::ptrdiff_t(list.end), palette.end());
    palette = std::move(out);
    return count;
}
