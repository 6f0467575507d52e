// Reading a ZIP container where its bytes lie: in memory, or in a file read piece by piece.
// The central directory becomes ZipEntry records that keep everything the writer needs to
// put each entry back as it was; entries are decoded whole or checked in pieces, against the
// sizes and CRC-32 the directory declares. No ZIP64, no encryption, one disk.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "slim/arriving_bytes.h"

struct ZipEntry {
    std::string raw_name;          // name bytes as stored; written back unchanged
    std::u16string name;           // raw name decoded as UTF-8, used for lookups
    uint16_t method = 0;           // 0 stored, 8 deflate, others carried through
    uint16_t time = 0;
    uint16_t date = 0;
    uint32_t crc = 0;
    uint32_t compressed_size = 0;
    uint32_t uncompressed_size = 0;
    // What the records say besides, kept as they were: the UTF-8 name bit among the flags,
    // the extra fields (NTFS times), the version and system that made the entry, attributes.
    uint16_t version_made_by = 20;
    uint16_t version_needed = 20;
    uint16_t flags = 0;
    uint16_t internal_attributes = 0;
    uint32_t external_attributes = 0;
    std::string extra;          // the central record's extra field
    std::string local_extra;    // the local header's extra field
    std::string comment;
    // Where the stored bytes lie in the archive, when its local header was found and they
    // fit inside it. Once the entry is replaced they are `data` instead.
    bool located = false;
    uint64_t data_offset = 0;
    uint32_t data_size = 0;
    bool replaced = false;
    std::vector<uint8_t> data;
    bool removed = false;
};

struct ZipOpenResult {
    bool ok = false;
    uint32_t entry_count = 0;
    std::u16string error;    // "ZIP structure parsing failed" on any failure
    std::u16string detail;   // why, for archives refused on purpose (ZIP64, encryption, disks)
};

// The archive's bytes, wherever they are.
struct ZipSource {
    uint64_t size = 0;
    // Copies bytes [offset, offset + to.size()) into `to`; false when they cannot all be read.
    std::function<bool(uint64_t offset, std::span<uint8_t> to)> read;
};
ZipSource memory_source(std::span<const uint8_t> bytes);

struct ZipDirectory {
    std::vector<ZipEntry> entries;   // in central-directory order
    std::string comment;             // the archive comment
};
ZipOpenResult read_zip_directory(const ZipSource& source, ZipDirectory& directory);

// An entry's content against what the directory declares. `problem` names what is wrong:
// "data not found", "cannot be decoded", "larger than declared", "smaller than declared",
// "checksum mismatch", "compression method N not supported", "not enough memory".
struct EntryCheck {
    bool ok = false;
    std::u16string problem;
};

// Decodes the entry whole into `content` (never more than its declared size) and checks it.
// `arriving`, when set, is told how far the content is decoded as it goes (and abandoned on a
// failure), for readers on other threads.
EntryCheck read_entry_content(const ZipSource& source, const ZipEntry& entry, std::vector<uint8_t>& content,
                              ArrivingBytes* arriving = nullptr);

// Decodes the entry in pieces and checks it, with memory that does not grow with the entry.
// `progress`, when set, is told the compressed bytes read as they are read.
EntryCheck check_entry(const ZipSource& source, const ZipEntry& entry,
                       const std::function<void(uint64_t)>& progress = {});

// The first `n` decoded bytes of the entry (fewer when it is shorter); empty when they cannot
// be read or decoded. Nothing past them is decoded.
std::vector<uint8_t> read_entry_head(const ZipSource& source, const ZipEntry& entry, size_t n);

// Hands the entry's stored bytes to `take` in pieces of at most `piece` bytes; false when
// they cannot all be read or take returns false.
bool read_stored_bytes(const ZipSource& source, const ZipEntry& entry, size_t piece,
                       const std::function<bool(std::span<const uint8_t>)>& take);
