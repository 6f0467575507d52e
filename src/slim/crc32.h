// The ZIP CRC-32 (reflected polynomial 0xEDB88320).
#pragma once
#include <cstddef>
#include <cstdint>

uint32_t crc32(const uint8_t* data, size_t size);

// Continues a CRC: crc32_update(crc32(a), b) == crc32(a followed by b).
uint32_t crc32_update(uint32_t crc, const uint8_t* data, size_t size);

// The CRC of a followed by b, from crc32(a), crc32(b) and b's length.
uint32_t crc32_combine(uint32_t crc_a, uint32_t crc_b, uint64_t size_b);

// crc32(data, size), with large inputs split between a few threads and the parts' CRCs
// combined: the document data of a large file is checked in a fraction of the time.
uint32_t crc32_parallel(const uint8_t* data, size_t size);
