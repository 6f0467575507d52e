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

// The ways the CRC can be computed, slowest first. The fastest one the processor supports is
// chosen on first use.
enum class Crc32Path {
    Tables,          // slicing-by-16, any processor
    ClmulSse,        // carry-less multiply, 128-bit lanes, legacy SSE encodings
    ClmulAvx,        // the same in VEX encodings: no penalty after 256/512-bit code
    VpclmulAvx512,   // carry-less multiply on 512-bit registers
};
constexpr Crc32Path kCrc32Paths[] = {Crc32Path::Tables, Crc32Path::ClmulSse, Crc32Path::ClmulAvx,
                                     Crc32Path::VpclmulAvx512};

const char* crc32_path_name(Crc32Path path);
bool crc32_path_supported(Crc32Path path);
Crc32Path crc32_best_path();   // what the processor check chooses
Crc32Path crc32_path();        // what the CRC functions use now

// For tests and benchmarks only: makes every CRC function use `path` from now on, in every
// thread. False, and nothing changes, when this processor cannot run it.
bool crc32_force_path(Crc32Path path);
