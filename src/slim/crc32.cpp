// Slicing-by-16: sixteen tables let the loop fold 16 input bytes per step instead of one.
// Same results as the classic byte-at-a-time table.
#include "slim/crc32.h"

#include <bit>
#include <cstring>

namespace {

struct CrcTables {
    uint32_t t[16][256];
};

const CrcTables& crc_tables() {
    // Built once, on first use; a function-local static is safe from any thread.
    static const CrcTables tables = [] {
        CrcTables c{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t v = i;
            for (int k = 0; k < 8; ++k) v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
            c.t[0][i] = v;
        }
        // t[k][i]: the CRC of byte i followed by k zero bytes.
        for (int k = 1; k < 16; ++k)
            for (uint32_t i = 0; i < 256; ++i) c.t[k][i] = (c.t[k - 1][i] >> 8) ^ c.t[0][c.t[k - 1][i] & 0xFF];
        return c;
    }();
    return tables;
}

inline uint32_t load_le32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}

}  // namespace

uint32_t crc32_update(uint32_t crc, const uint8_t* data, size_t size) {
    const auto& t = crc_tables().t;
    uint32_t c = ~crc;
    while (size >= 16) {
        const uint32_t a = load_le32(data) ^ c;
        const uint32_t b = load_le32(data + 4);
        const uint32_t d = load_le32(data + 8);
        const uint32_t e = load_le32(data + 12);
        c = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
            t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
            t[7][d & 0xFF] ^ t[6][(d >> 8) & 0xFF] ^ t[5][(d >> 16) & 0xFF] ^ t[4][d >> 24] ^
            t[3][e & 0xFF] ^ t[2][(e >> 8) & 0xFF] ^ t[1][(e >> 16) & 0xFF] ^ t[0][e >> 24];
        data += 16;
        size -= 16;
    }
    while (size-- > 0) c = (c >> 8) ^ t[0][(c ^ *data++) & 0xFF];
    return ~c;
}

uint32_t crc32(const uint8_t* data, size_t size) { return crc32_update(0, data, size); }
