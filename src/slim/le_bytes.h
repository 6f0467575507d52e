// Little-endian fields of the document formats (ZIP records, RIFF chunk headers).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

inline uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void set32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// At least `min_size` bytes that start with "RIFF".
inline bool is_riff(std::span<const uint8_t> b, size_t min_size) {
    return b.size() >= min_size && std::memcmp(b.data(), "RIFF", 4) == 0;
}
