// Two ways, same results as the classic byte-at-a-time table:
// - slicing-by-16: sixteen tables let the loop take 16 input bytes per step (portable);
// - on x86-64 CPUs with carry-less multiply: four 128-bit lanes are folded forward over
//   the input 64 bytes at a time, the lanes folded into one, and that 16-byte remainder
//   (which has the same CRC as everything it replaced) finished with the tables.
#include "slim/crc32.h"

#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "slim/run_parts.h"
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

// Combining works in the field of polynomials modulo the CRC polynomial, in the reflected
// bit order of the CRC itself (bit 31 is x^0). Appending n bytes to a message multiplies
// its CRC register by x^(8n), so CRC(a b) = CRC(a) * x^(8 len(b)) + CRC(b).
namespace {

constexpr uint32_t multiply_mod_poly(uint32_t a, uint32_t b) {
    uint32_t product = 0;
    for (uint32_t bit = 1u << 31; bit != 0; bit >>= 1) {
        if (a & bit) product ^= b;
        b = (b & 1) ? (b >> 1) ^ 0xEDB88320u : b >> 1;   // b times x
    }
    return product;
}

// x^(2^k) for k = 0..63.
constexpr std::array<uint32_t, 64> make_powers_of_x() {
    std::array<uint32_t, 64> p{};
    p[0] = 1u << 30;   // x^1
    for (int k = 1; k < 64; ++k) p[k] = multiply_mod_poly(p[k - 1], p[k - 1]);
    return p;
}
constexpr std::array<uint32_t, 64> kPowersOfX = make_powers_of_x();

}  // namespace

uint32_t crc32_combine(uint32_t crc_a, uint32_t crc_b, uint64_t size_b) {
    uint32_t shift = 1u << 31;   // x^0, times x^(8 size_b) bit by bit of size_b
    for (int k = 3; size_b != 0 && k < 64; ++k, size_b >>= 1)
        if (size_b & 1) shift = multiply_mod_poly(shift, kPowersOfX[size_t(k)]);
    return multiply_mod_poly(shift, crc_a) ^ crc_b;
}

uint32_t crc32_parallel(const uint8_t* data, size_t size) {
    const size_t parts = parts_for(size, size_t(8) << 20);   // below 8 MB a thread costs more than it saves
    if (parts <= 1) return crc32(data, size);
    uint32_t crcs[4];
    auto part_range = [&](size_t k) { return std::pair{size * k / parts, size * (k + 1) / parts}; };
    run_parts(parts, [&](size_t k) {
        const auto [from, to] = part_range(k);
        crcs[k] = crc32(data + from, to - from);
    });
    uint32_t crc = crcs[0];
    for (size_t k = 1; k < parts; ++k) {
        const auto [from, to] = part_range(k);
        crc = crc32_combine(crc, crcs[k], to - from);
    }
    return crc;
}
