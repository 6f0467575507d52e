// The records a ZIP writer puts out: the local header before each entry's data, the central
// directory record and the end record. Every entry keeps what its source records said
// (flags, versions, attributes, extra fields, comment), except for what the written bytes
// change: the sizes and CRC, no trailing data descriptor (flag bit 3), and for content that
// was replaced, no hint of the old compression options (flag bits 1-2).
#pragma once
#include <cstdint>
#include <string_view>

#include "slim/zip_reader.h"

// What was written for an entry.
struct ZipWritten {
    uint32_t crc = 0;
    uint32_t compressed_size = 0;
    uint32_t uncompressed_size = 0;
    uint32_t local_offset = 0;
};

constexpr uint64_t kZipEndRecordSize = 22;

uint64_t zip_local_header_size(const ZipEntry& e);
uint64_t zip_central_record_size(const ZipEntry& e);
// Each writes its record at `p` and returns the position after it.
uint8_t* put_zip_local_header(uint8_t* p, const ZipEntry& e, const ZipWritten& w);
uint8_t* put_zip_central_record(uint8_t* p, const ZipEntry& e, const ZipWritten& w);
uint8_t* put_zip_end_record(uint8_t* p, uint16_t count, uint32_t directory_size, uint32_t directory_offset,
                            std::string_view comment);
