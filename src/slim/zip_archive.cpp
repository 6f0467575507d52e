#include "slim/zip_archive.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/utf8.h"
#include "slim/crc32.h"
#include "slim/inflate.h"
#include "slim/large_buffer.h"
#include "slim/le_bytes.h"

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

}  // namespace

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
        if (load_le32(b + i) == kEndSignature && i + kEndRecordSize + load_le16(b + i + 20) == n) {
            end = i;
            found = true;
            break;
        }
    }
    if (!found) return failure();

    const uint16_t disk = load_le16(b + end + 4);
    const uint16_t directory_disk = load_le16(b + end + 6);
    const uint16_t entries_on_disk = load_le16(b + end + 8);
    const uint16_t total = load_le16(b + end + 10);
    const uint32_t directory_size = load_le32(b + end + 12);
    const uint32_t directory_offset = load_le32(b + end + 16);
    if (end >= 20 && load_le32(b + end - 20) == kZip64LocatorSignature)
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
        if (p + 46 > n || load_le32(b + p) != kCentralSignature) break;
        const uint8_t* r = b + p;
        const uint16_t flags = load_le16(r + 8);
        ZipEntry e;
        e.method = load_le16(r + 10);
        e.time = load_le16(r + 12);
        e.date = load_le16(r + 14);
        e.crc = load_le32(r + 16);
        e.compressed_size = load_le32(r + 20);
        e.uncompressed_size = load_le32(r + 24);
        const uint16_t name_len = load_le16(r + 28);
        const uint16_t extra_len = load_le16(r + 30);
        const uint16_t comment_len = load_le16(r + 32);
        const uint32_t local = load_le32(r + 42);
        if (flags & 0x41) return failure(u"encrypted entries are not supported");
        if (e.compressed_size == kZip64Marker || e.uncompressed_size == kZip64Marker || local == kZip64Marker)
            return failure(u"ZIP64 archives are not supported");
        if (p + 46 + name_len > n) break;
        e.raw_name.assign(reinterpret_cast<const char*>(r + 46), name_len);
        e.name = utf8_to_wide(e.raw_name);

        if (uint64_t(local) + 30 <= n && load_le32(b + local) == kLocalSignature) {
            const uint64_t start = uint64_t(local) + 30 + load_le16(b + local + 26) + load_le16(b + local + 28);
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
    store_le16(p, uint16_t(v));
    return p + 2;
}
uint8_t* put32(uint8_t* p, uint32_t v) {
    store_le32(p, v);
    return p + 4;
}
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
