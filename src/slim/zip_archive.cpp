#include "slim/zip_archive.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "slim/crc32.h"
#include "slim/inflate.h"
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

uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

ZipOpenResult failure(std::u16string detail = {}) {
    ZipOpenResult r;
    r.error = kParseError;
    r.detail = std::move(detail);
    return r;
}

bool in_range(char16_t c, char16_t lo, char16_t hi) { return c >= lo && c <= hi; }

}  // namespace

// ---------------------------------------------------------------------------
// Name matching

char16_t zip_fold_case(char16_t c) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? char16_t(c - 0x20) : c;
    // Latin-1
    if ((in_range(c, 0xE0, 0xFE) && c != 0xF7)) return char16_t(c - 0x20);
    if (c == 0xFF) return 0x178;
    // Latin Extended-A: mostly upper/lower pairs. Dotless i and long s keep their form.
    if (in_range(c, 0x100, 0x12F) || in_range(c, 0x132, 0x137) || in_range(c, 0x14A, 0x177))
        return (c & 1) ? char16_t(c - 1) : c;
    if (in_range(c, 0x139, 0x148) || in_range(c, 0x179, 0x17E)) return (c & 1) ? c : char16_t(c - 1);
    // Latin Extended-B, the regular runs
    if (in_range(c, 0x1CD, 0x1DC)) return (c & 1) ? c : char16_t(c - 1);
    if (in_range(c, 0x1DE, 0x1EF) || in_range(c, 0x1F8, 0x21F) || in_range(c, 0x222, 0x233))
        return (c & 1) ? char16_t(c - 1) : c;
    // Greek
    if (in_range(c, 0x3B1, 0x3C1) || in_range(c, 0x3C3, 0x3CB)) return char16_t(c - 0x20);
    if (c == 0x3AC) return 0x386;
    if (in_range(c, 0x3AD, 0x3AF)) return char16_t(c - 0x25);
    if (c == 0x3CC) return 0x38C;
    if (in_range(c, 0x3CD, 0x3CE)) return char16_t(c - 0x3F);
    if (in_range(c, 0x3E2, 0x3EF)) return (c & 1) ? char16_t(c - 1) : c;
    // Cyrillic
    if (in_range(c, 0x430, 0x44F)) return char16_t(c - 0x20);
    if (in_range(c, 0x450, 0x45F)) return char16_t(c - 0x50);
    if (in_range(c, 0x460, 0x481) || in_range(c, 0x48A, 0x4BF) || in_range(c, 0x4D0, 0x52F))
        return (c & 1) ? char16_t(c - 1) : c;
    if (in_range(c, 0x4C1, 0x4CE)) return (c & 1) ? c : char16_t(c - 1);
    if (c == 0x4CF) return 0x4C0;
    // Armenian
    if (in_range(c, 0x561, 0x586)) return char16_t(c - 0x30);
    // Latin Extended Additional
    if (in_range(c, 0x1E00, 0x1E95) || in_range(c, 0x1EA0, 0x1EFF)) return (c & 1) ? char16_t(c - 1) : c;
    // Roman numerals, circled letters, full-width letters
    if (in_range(c, 0x2170, 0x217F)) return char16_t(c - 0x10);
    if (in_range(c, 0x24D0, 0x24E9)) return char16_t(c - 0x1A);
    if (in_range(c, 0xFF41, 0xFF5A)) return char16_t(c - 0x20);
    return c;
}

namespace {
char16_t fold_name_unit(char16_t c) { return c == u'\\' ? u'/' : zip_fold_case(c); }
bool units_equal(std::u16string_view a, std::u16string_view b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (fold_name_unit(a[i]) != fold_name_unit(b[i])) return false;
    return true;
}
}  // namespace

bool zip_names_equal(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && units_equal(a, b, a.size());
}

bool zip_name_has_prefix(std::u16string_view name, std::u16string_view prefix) {
    return name.size() >= prefix.size() && units_equal(name, prefix, prefix.size());
}

uint64_t inflate_output_bound(uint64_t compressed_size) { return compressed_size * 1032 + 258; }

// ---------------------------------------------------------------------------
// Opening

ZipOpenResult ZipArchive::open(std::span<const uint8_t> bytes) {
    if (bytes.data() != archive_bytes.data() || bytes.size() != archive_bytes.size())
        archive_bytes.assign(bytes.begin(), bytes.end());
    return parse();
}

ZipOpenResult ZipArchive::open(std::vector<uint8_t>&& bytes) {
    archive_bytes = std::move(bytes);
    return parse();
}

ZipOpenResult ZipArchive::parse() {
    entries.clear();
    const uint8_t* const b = archive_bytes.data();
    const uint64_t n = archive_bytes.size();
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
    return std::span<const uint8_t>(archive_bytes.data() + e.data_offset, e.data_size);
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
        std::vector<uint8_t> out(capacity);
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
    e->crc = crc32(e->data.data(), e->data.size());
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

std::vector<uint8_t> ZipArchive::serialize() const {
    // Size first: refuse what 32-bit offsets and 16-bit counts cannot describe.
    uint64_t total = kEndRecordSize;
    uint64_t written = 0;
    for (const ZipEntry& e : entries) {
        if (e.removed) continue;
        total += 30 + 46 + 2 * uint64_t(e.raw_name.size()) + stored_bytes(e).size();
        ++written;
    }
    if (total > 0xFFFFFFFFull || written > 0xFFFF) return {};

    std::vector<uint8_t> out;
    try {
        out.reserve(size_t(total));
    } catch (const std::bad_alloc&) {
        return {};
    }
    struct Written {
        uint32_t crc, size, usize, offset;
    };
    std::vector<Written> sums;
    sums.reserve(size_t(written));
    for (const ZipEntry& e : entries) {
        if (e.removed) continue;
        const auto data = stored_bytes(e);
        Written w{e.crc, e.compressed_size, e.uncompressed_size, uint32_t(out.size())};
        if (e.method == 0) {
            // A replaced entry's CRC was computed from exactly these bytes.
            w.crc = e.replaced ? e.crc : crc32(data.data(), data.size());
            w.size = w.usize = uint32_t(data.size());
        }
        sums.push_back(w);
        put32(out, kLocalSignature);
        put16(out, 20);
        put16(out, 0);
        put16(out, e.method);
        put16(out, e.time);
        put16(out, e.date);
        put32(out, w.crc);
        put32(out, w.size);
        put32(out, w.usize);
        put16(out, uint32_t(e.raw_name.size()));
        put16(out, 0);
        out.insert(out.end(), e.raw_name.begin(), e.raw_name.end());
        out.insert(out.end(), data.begin(), data.end());
    }
    const uint32_t directory_offset = uint32_t(out.size());
    size_t k = 0;
    for (const ZipEntry& e : entries) {
        if (e.removed) continue;
        const Written& w = sums[k++];
        put32(out, kCentralSignature);
        put16(out, 20);
        put16(out, 20);
        put16(out, 0);
        put16(out, e.method);
        put16(out, e.time);
        put16(out, e.date);
        put32(out, w.crc);
        put32(out, w.size);
        put32(out, w.usize);
        put16(out, uint32_t(e.raw_name.size()));
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put32(out, 0);
        put32(out, w.offset);
        out.insert(out.end(), e.raw_name.begin(), e.raw_name.end());
    }
    const uint32_t directory_size = uint32_t(out.size()) - directory_offset;
    put32(out, kEndSignature);
    put16(out, 0);
    put16(out, 0);
    put16(out, uint32_t(written));
    put16(out, uint32_t(written));
    put32(out, directory_size);
    put32(out, directory_offset);
    put16(out, 0);
    return out;
}
