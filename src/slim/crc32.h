// The ZIP CRC-32 (reflected polynomial 0xEDB88320).
#pragma once
#include <cstddef>
#include <cstdint>

uint32_t crc32(const uint8_t* data, size_t size);

// Continues a CRC: crc32_update(crc32(a), b) == crc32(a followed by b).
uint32_t crc32_update(uint32_t crc, const uint8_t* data, size_t size);
