#include "slim/zip_archive.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "slim/crc32.h"
#include "slim/inflate.h"
#include "slim/large_buffer.h"
#include "slim/le_bytes.h"
#include "slim/slim_text.h"

namespace {

constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr uint32_t kZip64Marker = 0xFFFFFFFF;
constexpr uint64_t kEndRecordSize = 22;
constexpr uint64_t kMaxCommentSize = 65535;

const char16_t kParseError[] = u"ZIP structure parsing failed";

ZipOpenResult failure(std::u16string detail = {}) {
    ZipOpenResult r;
    r.error = kParseError;
    r.detail = std::move(detail);
    return r;
}


// ---------------------------------------------------------------------------
// Name matching

// Upper-case forms of UTF-16 units: the Unicode simple upper-case mappings that round-trip
// (the upper-case unit lowers back to this one). Ordinal comparison on Windows leaves out
// the others: micro sign, final sigma, dotless i, long s, title-case digraphs and the like. Each range maps every unit (stride 1) or every other unit (stride 2,
// the lower-case half of alternating pairs) by adding delta.
struct FoldRange {
    uint16_t first, last;
    int32_t delta;
    uint8_t stride;
};
constexpr FoldRange kFoldRanges[] = {
    {0x0061, 0x007A, -32, 1},
    {0x00E0, 0x00F6, -32, 1},
    {0x00F8, 0x00FE, -32, 1},
    {0x00FF, 0x00FF, 121, 1},
    {0x0101, 0x012F, -1, 2},
    {0x0133, 0x0137, -1, 2},
    {0x013A, 0x0148, -1, 2},
    {0x014B, 0x0177, -1, 2},
    {0x017A, 0x017E, -1, 2},
    {0x0180, 0x0180, 195, 1},
    {0x0183, 0x0185, -1, 2},
    {0x0188, 0x0188, -1, 1},
    {0x018C, 0x018C, -1, 1},
    {0x0192, 0x0192, -1, 1},
    {0x0195, 0x0195, 97, 1},
    {0x0199, 0x0199, -1, 1},
    {0x019A, 0x019A, 163, 1},
    {0x019E, 0x019E, 130, 1},
    {0x01A1, 0x01A5, -1, 2},
    {0x01A8, 0x01A8, -1, 1},
    {0x01AD, 0x01AD, -1, 1},
    {0x01B0, 0x01B0, -1, 1},
    {0x01B4, 0x01B6, -1, 2},
    {0x01B9, 0x01B9, -1, 1},
    {0x01BD, 0x01BD, -1, 1},
    {0x01BF, 0x01BF, 56, 1},
    {0x01C6, 0x01C6, -2, 1},
    {0x01C9, 0x01C9, -2, 1},
    {0x01CC, 0x01CC, -2, 1},
    {0x01CE, 0x01DC, -1, 2},
    {0x01DD, 0x01DD, -79, 1},
    {0x01DF, 0x01EF, -1, 2},
    {0x01F3, 0x01F3, -2, 1},
    {0x01F5, 0x01F5, -1, 1},
    {0x01F9, 0x021F, -1, 2},
    {0x0223, 0x0233, -1, 2},
    {0x023C, 0x023C, -1, 1},
    {0x023F, 0x0240, 10815, 1},
    {0x0242, 0x0242, -1, 1},
    {0x0247, 0x024F, -1, 2},
    {0x0250, 0x0250, 10783, 1},
    {0x0251, 0x0251, 10780, 1},
    {0x0252, 0x0252, 10782, 1},
    {0x0253, 0x0253, -210, 1},
    {0x0254, 0x0254, -206, 1},
    {0x0256, 0x0257, -205, 1},
    {0x0259, 0x0259, -202, 1},
    {0x025B, 0x025B, -203, 1},
    {0x025C, 0x025C, 42319, 1},
    {0x0260, 0x0260, -205, 1},
    {0x0261, 0x0261, 42315, 1},
    {0x0263, 0x0263, -207, 1},
    {0x0265, 0x0265, 42280, 1},
    {0x0266, 0x0266, 42308, 1},
    {0x0268, 0x0268, -209, 1},
    {0x0269, 0x0269, -211, 1},
    {0x026A, 0x026A, 42308, 1},
    {0x026B, 0x026B, 10743, 1},
    {0x026C, 0x026C, 42305, 1},
    {0x026F, 0x026F, -211, 1},
    {0x0271, 0x0271, 10749, 1},
    {0x0272, 0x0272, -213, 1},
    {0x0275, 0x0275, -214, 1},
    {0x027D, 0x027D, 10727, 1},
    {0x0280, 0x0280, -218, 1},
    {0x0282, 0x0282, 42307, 1},
    {0x0283, 0x0283, -218, 1},
    {0x0287, 0x0287, 42282, 1},
    {0x0288, 0x0288, -218, 1},
    {0x0289, 0x0289, -69, 1},
    {0x028A, 0x028B, -217, 1},
    {0x028C, 0x028C, -71, 1},
    {0x0292, 0x0292, -219, 1},
    {0x029D, 0x029D, 42261, 1},
    {0x029E, 0x029E, 42258, 1},
    {0x0371, 0x0373, -1, 2},
    {0x0377, 0x0377, -1, 1},
    {0x037B, 0x037D, 130, 1},
    {0x03AC, 0x03AC, -38, 1},
    {0x03AD, 0x03AF, -37, 1},
    {0x03B1, 0x03C1, -32, 1},
    {0x03C3, 0x03CB, -32, 1},
    {0x03CC, 0x03CC, -64, 1},
    {0x03CD, 0x03CE, -63, 1},
    {0x03D7, 0x03D7, -8, 1},
    {0x03D9, 0x03EF, -1, 2},
    {0x03F2, 0x03F2, 7, 1},
    {0x03F3, 0x03F3, -116, 1},
    {0x03F8, 0x03F8, -1, 1},
    {0x03FB, 0x03FB, -1, 1},
    {0x0430, 0x044F, -32, 1},
    {0x0450, 0x045F, -80, 1},
    {0x0461, 0x0481, -1, 2},
    {0x048B, 0x04BF, -1, 2},
    {0x04C2, 0x04CE, -1, 2},
    {0x04CF, 0x04CF, -15, 1},
    {0x04D1, 0x052F, -1, 2},
    {0x0561, 0x0586, -48, 1},
    {0x10D0, 0x10FA, 3008, 1},
    {0x10FD, 0x10FF, 3008, 1},
    {0x13F8, 0x13FD, -8, 1},
    {0x1D79, 0x1D79, 35332, 1},
    {0x1D7D, 0x1D7D, 3814, 1},
    {0x1D8E, 0x1D8E, 35384, 1},
    {0x1E01, 0x1E95, -1, 2},
    {0x1EA1, 0x1EFF, -1, 2},
    {0x1F00, 0x1F07, 8, 1},
    {0x1F10, 0x1F15, 8, 1},
    {0x1F20, 0x1F27, 8, 1},
    {0x1F30, 0x1F37, 8, 1},
    {0x1F40, 0x1F45, 8, 1},
    {0x1F51, 0x1F57, 8, 2},
    {0x1F60, 0x1F67, 8, 1},
    {0x1F70, 0x1F71, 74, 1},
    {0x1F72, 0x1F75, 86, 1},
    {0x1F76, 0x1F77, 100, 1},
    {0x1F78, 0x1F79, 128, 1},
    {0x1F7A, 0x1F7B, 112, 1},
    {0x1F7C, 0x1F7D, 126, 1},
    {0x1F80, 0x1F87, 8, 1},
    {0x1F90, 0x1F97, 8, 1},
    {0x1FA0, 0x1FA7, 8, 1},
    {0x1FB0, 0x1FB1, 8, 1},
    {0x1FB3, 0x1FB3, 9, 1},
    {0x1FC3, 0x1FC3, 9, 1},
    {0x1FD0, 0x1FD1, 8, 1},
    {0x1FE0, 0x1FE1, 8, 1},
    {0x1FE5, 0x1FE5, 7, 1},
    {0x1FF3, 0x1FF3, 9, 1},
    {0x214E, 0x214E, -28, 1},
    {0x2170, 0x217F, -16, 1},
    {0x2184, 0x2184, -1, 1},
    {0x24D0, 0x24E9, -26, 1},
    {0x2C30, 0x2C5F, -48, 1},
    {0x2C61, 0x2C61, -1, 1},
    {0x2C65, 0x2C65, -10795, 1},
    {0x2C66, 0x2C66, -10792, 1},
    {0x2C68, 0x2C6C, -1, 2},
    {0x2C73, 0x2C73, -1, 1},
    {0x2C76, 0x2C76, -1, 1},
    {0x2C81, 0x2CE3, -1, 2},
    {0x2CEC, 0x2CEE, -1, 2},
    {0x2CF3, 0x2CF3, -1, 1},
    {0x2D00, 0x2D25, -7264, 1},
    {0x2D27, 0x2D27, -7264, 1},
    {0x2D2D, 0x2D2D, -7264, 1},
    {0xA641, 0xA66D, -1, 2},
    {0xA681, 0xA69B, -1, 2},
    {0xA723, 0xA72F, -1, 2},
    {0xA733, 0xA76F, -1, 2},
    {0xA77A, 0xA77C, -1, 2},
    {0xA77F, 0xA787, -1, 2},
    {0xA78C, 0xA78C, -1, 1},
    {0xA791, 0xA793, -1, 2},
    {0xA794, 0xA794, 48, 1},
    {0xA797, 0xA7A9, -1, 2},
    {0xA7B5, 0xA7C3, -1, 2},
    {0xA7C8, 0xA7CA, -1, 2},
    {0xA7D1, 0xA7D1, -1, 1},
    {0xA7D7, 0xA7D9, -1, 2},
    {0xA7F6, 0xA7F6, -1, 1},
    {0xAB53, 0xAB53, -928, 1},
    {0xAB70, 0xABBF, -38864, 1},
    {0xFF41, 0xFF5A, -32, 1},
};

}  // namespace

char16_t zip_fold_case(char16_t c) {
    // Ranges are sorted and do not overlap: find the last one starting at or before c.
    const FoldRange* it = std::upper_bound(std::begin(kFoldRanges), std::end(kFoldRanges), c,
                                           [](char16_t v, const FoldRange& r) { return v < r.first; });
    if (it == std::begin(kFoldRanges)) return c;
    const FoldRange& r = *(it - 1);
    if (c > r.last || (c - r.first) % r.stride != 0) return c;
    return char16_t(int32_t(c) + r.delta);
}

namespace {
char16_t fold_name_unit(char16_t c) { return c == u'\\' ? u'/' : zip_fold_case(c); }
bool units_equal(std::u16string_view a, std::u16string_view b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (fold_name_unit(a[i]) != fold_name_unit(b[i])) return false;
    return true;
}
}  // namespace

// The names are compared as NUL-terminated strings, so a name stops at an embedded NUL.
static std::u16string_view up_to_nul(std::u16string_view s) { return s.substr(0, s.find(u'\0')); }

bool zip_names_equal(std::u16string_view a, std::u16string_view b) {
    a = up_to_nul(a);
    b = up_to_nul(b);
    return a.size() == b.size() && units_equal(a, b, a.size());
}

bool zip_name_has_prefix(std::u16string_view name, std::u16string_view prefix) {
    return name.size() >= prefix.size() && units_equal(name, prefix, prefix.size());
}

uint64_t inflate_output_bound(uint64_t compressed_size) { return compressed_size * 1032 + 258; }

// ---------------------------------------------------------------------------
// Opening

ZipOpenResult ZipArchive::open(std::span<const uint8_t> bytes) {
    if (borrowed_ || bytes.data() != archive_bytes.data() || bytes.size() != archive_bytes.size())
        archive_bytes.assign(bytes.begin(), bytes.end());
    borrowed_ = false;
    borrowed_bytes_ = {};
    return parse();
}

ZipOpenResult ZipArchive::open(std::vector<uint8_t>&& bytes) {
    archive_bytes = std::move(bytes);
    borrowed_ = false;
    borrowed_bytes_ = {};
    return parse();
}

ZipOpenResult ZipArchive::open_borrowed(std::span<const uint8_t> bytes) {
    archive_bytes = {};
    borrowed_ = true;
    borrowed_bytes_ = bytes;
    return parse();
}

ZipOpenResult ZipArchive::parse() {
    entries.clear();
    const uint8_t* const b = source().data();
    const uint64_t n = source().size();
    if (n < kEndRecordSize) return failure();

    // The end record: its comment must reach exactly to the end of the file.
    uint64_t end = 0;
    bool found = false;
    const uint64_t lowest = n > kEndRecordSize + kMaxCommentSize ? n - kEndRecordSize - kMaxCommentSize : 0;
    for (uint64_t i = n - kEndRecordSize + 1; i-- > lowest;) {
        if (get32(b + i) == kEndSignature && i + kEndRecordSize + get16(b + i + 20) == n) {
            end = i;
            found = true;
            break;
        }
    }
    if (!found) return failure();

    const uint16_t disk = get16(b + end + 4);
    const uint16_t directory_disk = get16(b + end + 6);
    const uint16_t entries_on_disk = get16(b + end + 8);
    const uint16_t total = get16(b + end + 10);
    const uint32_t directory_size = get32(b + end + 12);
    const uint32_t directory_offset = get32(b + end + 16);
    if (end >= 20 && get32(b + end - 20) == kZip64LocatorSignature)
        return failure(u"ZIP64 archives are not supported");
    if (directory_size == kZip64Marker || directory_offset == kZip64Marker)
        return failure(u"ZIP64 archives are not supported");
    if (disk != 0 || directory_disk != 0 || entries_on_disk != total)
        return failure(u"multi-disk archives are not supported");
    if (directory_offset > n || directory_size > n - directory_offset) return failure();
    if (total == 0) return failure();

    uint64_t p = directory_offset;
    uint16_t parsed = 0;
    for (;;) {
        if (p + 46 > n || get32(b + p) != kCentralSignature) break;
        const uint8_t* r = b + p;
        const uint16_t flags = get16(r + 8);
        ZipEntry e;
        e.method = get16(r + 10);
        e.time = get16(r + 12);
        e.date = get16(r + 14);
        e.crc = get32(r + 16);
        e.compressed_size = get32(r + 20);
        e.uncompressed_size = get32(r + 24);
        const uint16_t name_len = get16(r + 28);
        const uint16_t extra_len = get16(r + 30);
        const uint16_t comment_len = get16(r + 32);
        const uint32_t local = get32(r + 42);
        if (flags & 0x41) return failure(u"encrypted entries are not supported");
        if (e.compressed_size == kZip64Marker || e.uncompressed_size == kZip64Marker || local == kZip64Marker)
            return failure(u"ZIP64 archives are not supported");
        if (p + 46 + name_len > n) break;
        e.raw_name.assign(reinterpret_cast<const char*>(r + 46), name_len);
        e.name = decode_utf8_lossy(e.raw_name);

        if (uint64_t(local) + 30 <= n && get32(b + local) == kLocalSignature) {
            const uint64_t start = uint64_t(local) + 30 + get16(b + local + 26) + get16(b + local + 28);
            const uint64_t stop = start + e.compressed_size;
            if (stop <= n) {
                e.data_offset = start;
                e.data_size = e.compressed_size;
            }
        }
        entries.push_back(std::move(e));

        const uint64_t record = 46 + uint64_t(name_len) + extra_len + comment_len;
        if (record > n - p) break;
        p += record;
        if (++parsed == total) break;
    }
    if (entries.empty()) return failure();
    ZipOpenResult ok;
    ok.ok = true;
    ok.entry_count = uint32_t(entries.size());
    return ok;
}

// ---------------------------------------------------------------------------
// Lookups and edits

const ZipEntry* ZipArchive::find_live(std::u16string_view name) const {
    for (const ZipEntry& e : entries)
        if (!e.removed && zip_names_equal(e.name, name)) return &e;
    return nullptr;
}

ZipEntry* ZipArchive::find_live_mutable(std::u16string_view name) {
    return const_cast<ZipEntry*>(find_live(name));
}

std::span<const uint8_t> ZipArchive::stored_bytes(const ZipEntry& e) const {
    if (e.replaced) return e.data;
    return source().subspan(size_t(e.data_offset), e.data_size);
}

std::vector<uint8_t> ZipArchive::read_entry(std::u16string_view name) const {
    const ZipEntry* e = find_live(name);
    if (e == nullptr) return {};
    const auto stored = stored_bytes(*e);
    try {
        if (e->method == 0) return std::vector<uint8_t>(stored.begin(), stored.end());
        if (e->method != 8 || e->uncompressed_size == 0) return {};
        // A declared size beyond what the stream could ever produce only wastes memory:
        // the result is cut to what was produced anyway.
        const uint32_t capacity = uint32_t(std::min<uint64_t>(e->uncompressed_size, inflate_output_bound(stored.size())));
        std::vector<uint8_t> out;
        size_large_buffer(out, capacity);
        uint32_t out_len = capacity;
        uint32_t in_len = uint32_t(stored.size());
        if (inflate_raw(out.data(), &out_len, stored.data(), &in_len) != kInflateOk) return {};
        out.resize(out_len);
        return out;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

bool ZipArchive::has_entry(std::u16string_view name) const { return find_live(name) != nullptr; }

bool ZipArchive::replace_entry(std::u16string_view name, std::span<const uint8_t> bytes) {
    return replace_entry(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

bool ZipArchive::replace_entry(std::u16string_view name, std::vector<uint8_t>&& bytes) {
    ZipEntry* e = find_live_mutable(name);
    if (e == nullptr) return false;
    e->data = std::move(bytes);
    e->replaced = true;
    e->method = 0;
    e->compressed_size = e->uncompressed_size = uint32_t(e->data.size());
    e->crc = crc32_parallel(e->data.data(), e->data.size());
    return true;
}

bool ZipArchive::remove_entry(std::u16string_view name) {
    ZipEntry* e = find_live_mutable(name);
    if (e == nullptr) return false;
    e->removed = true;
    return true;
}

std::vector<std::u16string> ZipArchive::list_names() const {
    std::vector<std::u16string> names;
    for (const ZipEntry& e : entries)
        if (!e.removed) names.push_back(e.name);
    return names;
}

// ---------------------------------------------------------------------------
// Writing

namespace {

uint8_t* put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    return p + 2;
}
uint8_t* put32(uint8_t* p, uint32_t v) { return put16(put16(p, v & 0xFFFF), v >> 16); }
uint8_t* put_bytes(uint8_t* p, const void* from, size_t n) {
    if (n > 0) std::memcpy(p, from, n);
    return p + n;
}

uint64_t local_header_size(const ZipEntry& e) { return 30 + uint64_t(e.raw_name.size()); }

}  // namespace

uint64_t ZipArchive::serialized_size() const {
    // Refuse what 32-bit offsets and 16-bit counts cannot describe.
    uint64_t total = kEndRecordSize;
    uint64_t written = 0;
    for (const ZipEntry& e : entries) {
        if (e.removed) continue;
        total += local_header_size(e) + 46 + uint64_t(e.raw_name.size()) + stored_bytes(e).size();
        ++written;
    }
    if (total > 0xFFFFFFFFull || written > 0xFFFF) return 0;
    return total;
}

// Writes the archive to out[0..serialized_size()) in one pass. The data of `placed` (if
// any, a replaced entry of `placed_size` bytes) is already at its final position.
void ZipArchive::write_archive(uint8_t* const out, const ZipEntry* placed, uint32_t placed_size) const {
    struct Written {
        uint32_t crc, size, usize, offset;
    };
    std::vector<Written> sums;
    sums.reserve(entries.size());
    uint8_t* p = out;
    for (const ZipEntry& e : entries) {
        if (e.removed) continue;
        const auto data = &e == placed ? std::span<const uint8_t>() : stored_bytes(e);
        const uint32_t data_size = &e == placed ? placed_size : uint32_t(data.size());
        Written w{e.crc, e.compressed_size, e.uncompressed_size, uint32_t(p - out)};
        if (e.method == 0) {
            // A replaced entry's CRC was computed from exactly these bytes.
            w.crc = e.replaced ? e.crc : crc32(data.data(), data.size());
            w.size = w.usize = data_size;
        }
        sums.push_back(w);
        p = put32(p, kLocalSignature);
        p = put16(p, 20);
        p = put16(p, 0);
        p = put16(p, e.method);
        p = put16(p, e.time);
        p = put16(p, e.date);
        p = put32(p, w.crc);
        p = put32(p, w.size);
        p = put32(p, w.usize);
        p = put16(p, uint32_t(e.raw_name.size()));
        p = put16(p, 0);
        p = put_bytes(p, e.raw_name.data(), e.raw_name.size());
        p = &e == placed ? p + placed_size : put_bytes(p, data.data(), data.size());
    }
    const uint32_t directory_offset = uint32_t(p - out);
    size_t k = 0;
    for (const ZipEntry& e : entries) {
        if (e.removed) continue;
        const Written& w = sums[k++];
        p = put32(p, kCentralSignature);
        p = put16(p, 20);
        p = put16(p, 20);
        p = put16(p, 0);
        p = put16(p, e.method);
        p = put16(p, e.time);
        p = put16(p, e.date);
        p = put32(p, w.crc);
        p = put32(p, w.size);
        p = put32(p, w.usize);
        p = put16(p, uint32_t(e.raw_name.size()));
        p = put16(p, 0);
        p = put16(p, 0);
        p = put16(p, 0);
        p = put16(p, 0);
        p = put32(p, 0);
        p = put32(p, w.offset);
        p = put_bytes(p, e.raw_name.data(), e.raw_name.size());
    }
    const uint32_t directory_size = uint32_t(p - out) - directory_offset;
    p = put32(p, kEndSignature);
    p = put16(p, 0);
    p = put16(p, 0);
    p = put16(p, uint32_t(k));
    p = put16(p, uint32_t(k));
    p = put32(p, directory_size);
    p = put32(p, directory_offset);
    put16(p, 0);
}

std::vector<uint8_t> ZipArchive::serialize() const {
    const uint64_t total = serialized_size();
    if (total == 0) return {};
    std::vector<uint8_t> out;
    try {
        out.resize(size_t(total));
    } catch (const std::bad_alloc&) {
        return {};
    }
    write_archive(out.data(), nullptr, 0);
    return out;
}

std::vector<uint8_t> ZipArchive::take_serialized() {
    const uint64_t total = serialized_size();
    if (total == 0) return {};
    // The largest replaced entry's buffer becomes the archive: its data moves up to where
    // it belongs and the rest is written around it, sparing a buffer of the archive's size.
    ZipEntry* placed = nullptr;
    uint64_t placed_at = 0, at = 0;
    for (ZipEntry& e : entries) {
        if (e.removed) continue;
        at += local_header_size(e);
        if (e.replaced && (placed == nullptr || e.data.size() > placed->data.size())) {
            placed = &e;
            placed_at = at;
        }
        at += stored_bytes(e).size();
    }
    if (placed == nullptr) return serialize();
    std::vector<uint8_t> out = std::move(placed->data);
    placed->data = {};
    const size_t n = out.size();
    try {
        out.resize(size_t(total));
    } catch (const std::bad_alloc&) {
        return {};
    }
    std::memmove(out.data() + placed_at, out.data(), n);
    write_archive(out.data(), placed, uint32_t(n));
    return out;
}
