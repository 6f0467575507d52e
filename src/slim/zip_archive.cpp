/*
 * Keeps a ZIP archive as a list of entry records over one block of bytes, owned or borrowed, and
 * builds a new archive from them. Each way of opening ends in parse, which replaces the entries
 * and the comment. Lookups and edits by name go through find_live, so a removed entry stays in the
 * list but is passed over. Packed content is reached through stored_bytes, which picks either an
 * entry's replacement data or its place in the source. serialize asks serialized_size first and
 * then lets write_archive fill that much, so the two must count the same entries and bytes.
 */
#include "slim/zip_archive.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "slim/crc32.h"
#include "slim/deflate.h"
#include "slim/inflate.h"
#include "slim/large_buffer.h"
#include "slim/le_bytes.h"
#include "slim/zip_records.h"

// Four 2-bit codes fit in a byte, hence 4 * 258 = 1032; a 10-byte stream is bounded by 10,578
// bytes. The product is 64-bit because it outgrows 32 bits from about 4 MiB of input on.
uint64_t inflate_output_bound(uint64_t compressed_size) { return compressed_size * 1032 + 258; }

// ---------------------------------------------------------------------------
// Opening

ZipOpenResult ZipArchive::open(std::span<const uint8_t> bytes) {
    // vector::assign must not be given iterators into the vector itself, so reopening with the
    // whole of archive_bytes skips the copy and just parses again.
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

// The entries and the comment are replaced even when the directory is refused, so earlier edits
// are gone either way and the caller has to look at ok first.
ZipOpenResult ZipArchive::parse() {
    ZipDirectory directory;
    const ZipOpenResult r = read_zip_directory(memory_source(source()), directory);
    entries = std::move(directory.entries);
    comment = std::move(directory.comment);
    return r;
}

// ---------------------------------------------------------------------------
// Lookups and edits

const ZipEntry* ZipArchive::find_live(std::u16string_view name) const {
    // Among duplicate names the first in directory order wins; once that one is removed, the next
    // of the same name is found.
    for (const ZipEntry& e : entries)
        if (!e.removed && zip_names_equal(e.name, name)) return &e;
    return nullptr;
}

ZipEntry* ZipArchive::find_live_mutable(std::u16string_view name) {
    return const_cast<ZipEntry*>(find_live(name));
}

std::span<const uint8_t> ZipArchive::stored_bytes(const ZipEntry& e) const {
    // The view lasts only until the replacement data or the archive bytes change. The subspan
    // below stays in range because located is set only after the data was found to fit the source.
    if (e.replaced) return e.data;
    if (!e.located) return {};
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
        // With 10 stored bytes and a declared size of 4,000,000,000, capacity is 10,578.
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
    ZipEntry* e = find_live_mutable(name);
    if (e == nullptr) return false;
    try {
        // Room of one byte less than the content: the compressor stops as soon as deflating
        // does not pay.
        std::vector<uint8_t> packed(bytes.empty() ? 0 : bytes.size() - 1);
        const DeflateResult r = deflate_raw_into(bytes, packed);
        if (r.ok) {
            packed.resize(r.size);
            e->data = std::move(packed);
            e->method = 8;
        } else {
            e->data.assign(bytes.begin(), bytes.end());
            e->method = 0;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Running out of memory above returns before this flag is set, so an entry not replaced before
    // still reads from the archive bytes.
    e->replaced = true;
    e->compressed_size = uint32_t(e->data.size());
    e->uncompressed_size = uint32_t(bytes.size());
    e->crc = crc32_parallel(bytes.data(), bytes.size());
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

uint64_t ZipArchive::serialized_size() const {
    // Refuse what 32-bit offsets and 16-bit counts cannot describe.
    uint64_t total = kZipEndRecordSize + comment.size();
    uint64_t written = 0;
    for (const ZipEntry& e : entries) {
        if (e.removed) continue;
        total += zip_local_header_size(e) + zip_central_record_size(e) + stored_bytes(e).size();
        ++written;
    }
    // Zero can stand for refusal because a real total includes the end record. These limits are
    // what lets write_archive narrow offsets to 32 bits and the count to 16 without loss.
    if (total > 0xFFFFFFFFull || written > 0xFFFF) return 0;
    return total;
}

// Writes the archive to out[0..serialized_size()) in one pass.
void ZipArchive::write_archive(uint8_t* const out) const {
    std::vector<ZipWritten> written;
    written.reserve(entries.size());
    uint8_t* p = out;
    for (const ZipEntry& e : entries) {
        if (e.removed) continue;
        const auto data = stored_bytes(e);
        const uint32_t data_size = uint32_t(data.size());
        ZipWritten w{e.crc, e.compressed_size, e.uncompressed_size, uint32_t(p - out)};
        // Stored entries take both sizes from the bytes being written, so header and data agree.
        // Other methods keep the recorded numbers, as their packed bytes are copied without being
        // decoded.
        if (e.method == 0) {
            // A replaced entry's CRC was computed from exactly these bytes.
            if (!e.replaced) w.crc = crc32(data.data(), data.size());
            w.compressed_size = w.uncompressed_size = data_size;
        }
        written.push_back(w);
        p = put_zip_local_header(p, e, w);
        // An empty span may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!data.empty()) std::memcpy(p, data.data(), data.size());
        p += data_size;
    }
    const uint32_t directory_offset = uint32_t(p - out);
    // Counts live entries only, in step with the first loop: with the middle one of three entries
    // removed, written[1] belongs to the third.
    size_t k = 0;
    for (const ZipEntry& e : entries)
        if (!e.removed) p = put_zip_central_record(p, e, written[k++]);
    put_zip_end_record(p, uint16_t(k), uint32_t(p - out) - directory_offset, directory_offset, comment);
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
    write_archive(out.data());
    return out;
}
