#include "slim/riff_sections.h"

#include <cstring>
#include <new>

#include "slim/inflate.h"
#include "slim/le_bytes.h"

namespace {

constexpr size_t kHeader = 4 + 16;   // list type, four sizes
constexpr size_t kPartHeader = 8;    // "CPng", u16 1, u16 4

// A zlib stream's raw DEFLATE data decoded into exactly `out`.
bool decode_part(std::span<const uint8_t> part, std::span<uint8_t> out) {
    if (part.size() < kPartHeader + 2 + 4 || std::memcmp(part.data(), "CPng", 4) != 0) return false;
    const uint8_t* z = part.data() + kPartHeader;
    const uint32_t zlib_size = uint32_t(part.size() - kPartHeader);
    // zlib header: deflate with a window of at most 32 KB, a valid check, no preset dictionary.
    if ((z[0] & 0x0F) != 8 || (z[0] >> 4) > 7 || ((z[0] << 8) | z[1]) % 31 != 0 || (z[1] & 0x20) != 0) return false;
    uint32_t out_len = uint32_t(out.size()), in_len = zlib_size - 2;
    // An empty output buffer still needs a valid pointer for the decoder.
    uint8_t none = 0;
    return inflate_raw(out.empty() ? &none : out.data(), &out_len, z + 2, &in_len) == kInflateOk && out_len == out.size();
}

}  // namespace

bool compressed_section_sizes(std::span<const uint8_t> d, uint64_t& stream_size, uint64_t& table_size) {
    if (d.size() < kHeader || std::memcmp(d.data(), "cmpr", 4) != 0) return false;
    stream_size = load_le32(d.data() + 8);
    table_size = load_le32(d.data() + 16);
    return true;
}

bool open_compressed_section(std::span<const uint8_t> d, uint64_t& budget, CompressedSection& section) {
    uint64_t stream_size = 0, table_size = 0;
    if (!compressed_section_sizes(d, stream_size, table_size)) return false;
    const uint64_t stream_bytes = load_le32(d.data() + 4), table_bytes = load_le32(d.data() + 12);
    if (stream_bytes > d.size() - kHeader || table_bytes > d.size() - kHeader - stream_bytes) return false;
    if (table_size % 4 != 0 || stream_size > budget || table_size > budget - stream_size) return false;
    CompressedSection s;
    try {
        s.stream.resize(size_t(stream_size));
        std::vector<uint8_t> table(static_cast<size_t>(table_size));
        if (!decode_part(d.subspan(kHeader, size_t(stream_bytes)), s.stream) ||
            !decode_part(d.subspan(kHeader + size_t(stream_bytes), size_t(table_bytes)), table))
            return false;
        s.sizes.resize(table.size() / 4);
        for (size_t i = 0; i < s.sizes.size(); ++i) s.sizes[i] = load_le32(table.data() + 4 * i);
    } catch (const std::bad_alloc&) {
        return false;
    }
    budget -= stream_size + table_size;
    section = std::move(s);
    return true;
}
