/*
 * Serializes the records of a ZIP archive into a buffer the caller supplies, field by field and
 * little-endian. Each writer takes a position and returns the one after its last byte, so calls
 * chain. None of them checks the room left: the buffer has to be sized beforehand with the size
 * functions, and for the end record with kZipEndRecordSize plus the comment. Local header and
 * central record take their shared fields from one helper, so both say the same about an entry.
 */
#include "slim/zip_records.h"

#include <algorithm>
#include <cstring>

#include "slim/le_bytes.h"

namespace {

constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint16_t kDataDescriptorFlag = 0x0008;
constexpr uint16_t kCompressionOptionFlags = 0x0006;

// Keeps only the low 16 bits: a length of 65536 would come out as 0, so lengths must fit before
// they get here.
uint8_t* put16(uint8_t* p, uint32_t v) {
    store_le16(p, uint16_t(v));
    return p + 2;
}
uint8_t* put32(uint8_t* p, uint32_t v) {
    store_le32(p, v);
    return p + 4;
}
uint8_t* put_text(uint8_t* p, std::string_view s) {
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!s.empty()) std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

uint16_t written_flags(const ZipEntry& e) {
    // Bit 3 would announce sizes and CRC after the data, but put_common writes the real values
    // into the header. Flags 0x080E become 0x0806, and 0x0800 when the content was replaced.
    uint16_t flags = uint16_t(e.flags & ~kDataDescriptorFlag);
    if (e.replaced) flags = uint16_t(flags & ~kCompressionOptionFlags);
    return flags;
}

uint16_t written_version_needed(const ZipEntry& e) {
    // Method 8 is deflate, which needs version 2.0, stored as 20: a source value of 10 is raised,
    // 45 stays.
    return e.method == 8 ? std::max<uint16_t>(e.version_needed, 20) : e.version_needed;
}

// The fields local header and central record share, from the version needed on.
uint8_t* put_common(uint8_t* p, const ZipEntry& e, const ZipWritten& w) {
    p = put16(p, written_version_needed(e));
    p = put16(p, written_flags(e));
    p = put16(p, e.method);
    p = put16(p, e.time);
    p = put16(p, e.date);
    p = put32(p, w.crc);
    p = put32(p, w.compressed_size);
    p = put32(p, w.uncompressed_size);
    return put16(p, uint32_t(e.raw_name.size()));
}

}  // namespace

// The 30 fixed bytes are the signature (4), put_common's fields (24) and the extra length (2); a
// field added to the writer must be added here too.
uint64_t zip_local_header_size(const ZipEntry& e) { return 30 + uint64_t(e.raw_name.size()) + e.local_extra.size(); }

uint64_t zip_central_record_size(const ZipEntry& e) {
    return 46 + uint64_t(e.raw_name.size()) + e.extra.size() + e.comment.size();
}

uint8_t* put_zip_local_header(uint8_t* p, const ZipEntry& e, const ZipWritten& w) {
    p = put32(p, kLocalSignature);
    p = put_common(p, e, w);
    p = put16(p, uint32_t(e.local_extra.size()));
    p = put_text(p, e.raw_name);
    return put_text(p, e.local_extra);
}

uint8_t* put_zip_central_record(uint8_t* p, const ZipEntry& e, const ZipWritten& w) {
    p = put32(p, kCentralSignature);
    p = put16(p, e.version_made_by);
    p = put_common(p, e, w);
    p = put16(p, uint32_t(e.extra.size()));
    p = put16(p, uint32_t(e.comment.size()));
    p = put16(p, 0);   // disk number start
    p = put16(p, e.internal_attributes);
    p = put32(p, e.external_attributes);
    p = put32(p, w.local_offset);
    p = put_text(p, e.raw_name);
    p = put_text(p, e.extra);
    return put_text(p, e.comment);
}

uint8_t* put_zip_end_record(uint8_t* p, uint16_t count, uint32_t directory_size, uint32_t directory_offset,
                            std::string_view comment) {
    p = put32(p, kEndSignature);
    // This disk's number and the disk where the directory starts, both 0 in a single-file archive.
    p = put16(p, 0);
    p = put16(p, 0);
    // Entries on this disk, then entries in total: the same number when there is one disk.
    p = put16(p, count);
    p = put16(p, count);
    p = put32(p, directory_size);
    p = put32(p, directory_offset);
    p = put16(p, uint32_t(comment.size()));
    return put_text(p, comment);
}
