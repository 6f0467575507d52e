// Two ways, same results as the classic byte-at-a-time table:
// - slicing-by-16: sixteen tables let the loop take 16 input bytes per step (portable);
// - on x86-64 CPUs with carry-less multiply: four 128-bit lanes are folded forward over
//   the input 64 bytes at a time, the lanes folded into one, and that 16-byte remainder
//   (which has the same CRC as everything it replaced) finished with the tables.
#include "slim/crc32.h"

#include <bit>
#include <cstring>
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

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

// CRC state update without the final complement: c is the running (inverted) register.
uint32_t crc_tables_update(uint32_t c, const uint8_t* data, size_t size) {
    const auto& t = crc_tables().t;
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
    return c;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TOVRIN_CRC_CLMUL 1

// Folding constants of the reflected polynomial: x^(512+32), x^(512-32) mod P for four
// lanes, x^(128+32), x^(128-32) mod P for one (bit-reflected, as the instruction wants).
#define TOVRIN_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

TOVRIN_CLMUL_TARGET inline __m128i load(const uint8_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); }

// Moves lane x forward by the distance its constants stand for and adds the data there.
TOVRIN_CLMUL_TARGET inline __m128i fold(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

TOVRIN_CLMUL_TARGET uint32_t crc_clmul_update(uint32_t c, const uint8_t* p, size_t size) {
    const __m128i fold4 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i fold1 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(int(c)));
    __m128i x1 = load(p + 16), x2 = load(p + 32), x3 = load(p + 48);
    p += 64;
    size -= 64;
    while (size >= 64) {
        x0 = fold(x0, fold4, load(p));
        x1 = fold(x1, fold4, load(p + 16));
        x2 = fold(x2, fold4, load(p + 32));
        x3 = fold(x3, fold4, load(p + 48));
        p += 64;
        size -= 64;
    }
    x0 = fold(x0, fold1, x1);
    x0 = fold(x0, fold1, x2);
    x0 = fold(x0, fold1, x3);
    while (size >= 16) {
        x0 = fold(x0, fold1, load(p));
        p += 16;
        size -= 16;
    }
    alignas(16) uint8_t rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), x0);
    c = crc_tables_update(0, rest, 16);
    return crc_tables_update(c, p, size);
}

bool cpu_has_clmul() {
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}
#endif

}  // namespace

uint32_t crc32_update(uint32_t crc, const uint8_t* data, size_t size) {
#if defined(TOVRIN_CRC_CLMUL)
    if (size >= 64 && cpu_has_clmul()) return ~crc_clmul_update(~crc, data, size);
#endif
    return ~crc_tables_update(~crc, data, size);
}

uint32_t crc32(const uint8_t* data, size_t size) { return crc32_update(0, data, size); }
