// RIFF chunk streams, the document data of a .cdr: the one walk over their chunks that the
// analysis, the view stripping and the size repair share.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "slim/le_bytes.h"

// At least `min_size` bytes that start with "RIFF".
inline bool is_riff(std::span<const uint8_t> bytes, size_t min_size) {
    return bytes.size() >= min_size && std::memcmp(bytes.data(), "RIFF", 4) == 0;
}

// One chunk as the walk meets it: an 8-byte header (4-byte id, 32-bit size), its data and a
// pad byte to an even length.
struct RiffChunk {
    uint64_t offset = 0;    // of the header
    uint32_t size = 0;      // the header's size field
    bool damaged = false;   // the size runs past the end of the range
    uint64_t span = 0;      // header, data and pad byte, cut at the end of the range
};

inline bool chunk_has_id(const uint8_t* stream, const RiffChunk& chunk, const char* id) {
    return std::memcmp(stream + chunk.offset, id, 4) == 0;
}

// A list with room for its 4-byte type; its children fill [offset + 12, offset + 8 + size).
// A compressed section (list type "cmpr") holds no plain chunks: it is no list to walk.
inline bool is_riff_list(const uint8_t* stream, const RiffChunk& chunk) {
    return chunk.size >= 4 && chunk_has_id(stream, chunk, "LIST") && std::memcmp(stream + chunk.offset + 8, "cmpr", 4) != 0;
}

inline bool is_compressed_section(const uint8_t* stream, const RiffChunk& chunk) {
    return chunk.size >= 4 && chunk_has_id(stream, chunk, "LIST") && std::memcmp(stream + chunk.offset + 8, "cmpr", 4) == 0;
}

// Calls visit(chunk) for each chunk of stream[start, end) in order. A damaged chunk is the
// last one visited: nothing after it can be trusted. Fewer than 8 bytes after the last chunk
// make no chunk and are not visited. The visitor may rewrite the bytes of the chunk it is
// given and of those before it; returning false stops the walk, and then so does this.
// `size_of(field)` turns a header's size field into the chunk's size; inside compressed
// sections the field is an index into a table of sizes, and an index past its end is a size
// too large for any range. Of bytes still arriving, `ready(to)` is asked to wait for those
// below `to` before the walk reads a chunk's header and list type; false stops the walk.
template <class Visit, class SizeOf, class Ready>
bool walk_riff_chunks(const uint8_t* stream, uint64_t start, uint64_t end, Visit&& visit, SizeOf&& size_of,
                      Ready&& ready) {
    for (uint64_t p = start; p + 8 <= end;) {
        if (!ready(std::min(p + 12, end))) return false;
        RiffChunk chunk;
        chunk.offset = p;
        const uint64_t size = size_of(load_le32(stream + p + 4));
        chunk.size = uint32_t(std::min<uint64_t>(size, 0xFFFFFFFFu));
        chunk.damaged = size > end - p - 8;
        chunk.span = std::min<uint64_t>(8 + uint64_t(chunk.size) + (chunk.size & 1), end - p);
        if (!visit(chunk)) return false;
        if (chunk.damaged) break;
        p += chunk.span;
    }
    return true;
}

template <class Visit, class SizeOf>
bool walk_riff_chunks(const uint8_t* stream, uint64_t start, uint64_t end, Visit&& visit, SizeOf&& size_of) {
    return walk_riff_chunks(stream, start, end, visit, size_of, [](uint64_t) { return true; });
}

inline uint64_t riff_size_field(uint32_t field) { return field; }

template <class Visit>
bool walk_riff_chunks(const uint8_t* stream, uint64_t start, uint64_t end, Visit&& visit) {
    return walk_riff_chunks(stream, start, end, visit, riff_size_field);
}
