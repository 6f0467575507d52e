// Little-endian fields of the document formats: ZIP records, RIFF chunk headers, and the
// DEFLATE decoder's bit buffer. Each load and store is one unaligned access where the
// processor allows it.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Byte order reversal for big-endian processors; the little-endian ones never call it.
template <class T>
constexpr T byte_swapped(T v) {
    T out = 0;
    for (size_t i = 0; i < sizeof(T); ++i) out = T(out << 8 | ((v >> (8 * i)) & 0xFF));
    return out;
}

inline uint16_t load_le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

inline uint32_t load_le32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big) v = byte_swapped(v);
    return v;
}

inline uint64_t load_le64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = byte_swapped(v);
    return v;
}

inline void store_le16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

inline void store_le32(uint8_t* p, uint32_t v) {
    if constexpr (std::endian::native == std::endian::big) v = byte_swapped(v);
    std::memcpy(p, &v, 4);
}

inline void store_le64(uint8_t* p, uint64_t v) {
    if constexpr (std::endian::native == std::endian::big) v = byte_swapped(v);
    std::memcpy(p, &v, 8);
}
