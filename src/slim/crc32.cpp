// Ways to the same result as the classic byte-at-a-time table (see Crc32Path):
// - slicing-by-16: sixteen tables let the loop take 16 input bytes per step (portable);
// - on x86-64 with carry-less multiply: lanes of 128 bits are folded forward over the input
//   (each lane moved ahead by the width of all lanes, times a constant, plus the data there),
//   the lanes folded into one, and that 16-byte remainder (which has the same CRC as
//   everything it replaced) reduced to the CRC, the last bytes under 16 done with the tables.
//   Four 128-bit lanes take 64 bytes a step; four 512-bit registers of four lanes each take 256.
// The 128-bit loop is written once and built twice: in legacy SSE encodings for processors
// without AVX, and in VEX encodings, which pay nothing after other code has left the upper
// halves of the vector registers in use.
#include "slim/crc32.h"

#include <array>
#include <atomic>
#include <utility>

#include "slim/le_bytes.h"
#include "slim/run_parts.h"

#if defined(__x86_64__) || defined(_M_X64)
#define TOVRIN_CRC_X86 1
#include <immintrin.h>
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#define TOVRIN_TARGET(features)
#define TOVRIN_ALWAYS_INLINE __forceinline
#else
#include <cpuid.h>
#define TOVRIN_TARGET(features) __attribute__((target(features)))
#define TOVRIN_ALWAYS_INLINE inline __attribute__((always_inline))
#endif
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

// Arithmetic in the field of polynomials modulo the CRC polynomial, in the reflected bit
// order of the CRC itself (bit 31 is x^0). Appending n bytes to a message multiplies its CRC
// register by x^(8n), so CRC(a b) = CRC(a) * x^(8 len(b)) + CRC(b).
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

// x^n, from the bits of n.
constexpr uint32_t x_power(uint64_t n) {
    uint32_t power = 1u << 31;   // x^0
    for (size_t k = 0; n != 0; ++k, n >>= 1)
        if (n & 1) power = multiply_mod_poly(power, kPowersOfX[k]);
    return power;
}

#if defined(TOVRIN_CRC_X86)

// The pair of constants that moves a 128-bit lane n bits ahead: its low half (the earlier
// bytes) is multiplied by x^(n+32), its high half by x^(n-32), both reduced modulo the
// polynomial and bit-reflected, as the instruction wants.
struct FoldConstants {
    int64_t low, high;
};
constexpr FoldConstants fold_by_bytes(unsigned bytes) {
    return {int64_t(uint64_t(x_power(8 * bytes + 32)) << 1), int64_t(uint64_t(x_power(8 * bytes - 32)) << 1)};
}
// Named constants, so that they are worked out by the compiler even in unoptimised builds.
constexpr FoldConstants kBy16 = fold_by_bytes(16), kBy32 = fold_by_bytes(32), kBy48 = fold_by_bytes(48),
                        kBy64 = fold_by_bytes(64), kBy128 = fold_by_bytes(128), kBy192 = fold_by_bytes(192),
                        kBy256 = fold_by_bytes(256);

// For the last lane's remainder: x^96 and x^64 modulo P in the same form, and for the Barrett
// reduction P itself and mu = x^64 / P (whole-polynomial division), bit-reflected in 33 bits.
constexpr int64_t kX96 = int64_t(uint64_t(x_power(96)) << 1), kX64 = int64_t(uint64_t(x_power(64)) << 1);
constexpr int64_t kPolynomial = int64_t(uint64_t(0xEDB88320u) << 1 | 1);
constexpr int64_t barrett_mu() {
    constexpr uint64_t kPolynomialNormal = 0x104C11DB7;   // x^32 + ... + 1, bit k for x^k
    uint64_t remainder = 0, reflected_quotient = 0;
    // Long division, a dividend term at a time from x^64 (its only one) down: whenever the
    // remainder reaches x^32, P is taken away and the quotient gets the term x^k (k <= 32).
    for (int k = 64; k >= 0; --k) {
        remainder = remainder << 1 | (k == 64);
        if (remainder >> 32) {
            remainder ^= kPolynomialNormal;
            reflected_quotient |= uint64_t(1) << (32 - k);   // the quotient's term x^k
        }
    }
    return int64_t(reflected_quotient);
}
constexpr int64_t kMu = barrett_mu();

#define TOVRIN_CLMUL TOVRIN_TARGET("pclmul")

TOVRIN_CLMUL TOVRIN_ALWAYS_INLINE __m128i set_fold(FoldConstants k) { return _mm_set_epi64x(k.high, k.low); }
TOVRIN_CLMUL TOVRIN_ALWAYS_INLINE __m128i load16(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Moves lane x forward by the distance its constants stand for and adds the data there.
TOVRIN_CLMUL TOVRIN_ALWAYS_INLINE __m128i fold16(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// The CRC register for the 16 bytes of lane x (from a zero register): with M the lane's
// message, M x^32 modulo P. M = A x^64 + B, so A times x^96 plus B x^32 has the same remainder
// in 96 bits; those are C x^64 + D, so C times x^64 plus D has it in 64; and Barrett reduction
// takes that to 32: the quotient is its first 32 bits times mu (the first 32 bits of that),
// and the remainder what is left after taking away quotient times P.
TOVRIN_CLMUL TOVRIN_ALWAYS_INLINE uint32_t lane_crc(__m128i x) {
    const __m128i folds = _mm_set_epi64x(kX64, kX96), barrett = _mm_set_epi64x(kPolynomial, kMu);
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
    const __m128i bits96 = _mm_xor_si128(_mm_clmulepi64_si128(x, folds, 0x00), _mm_srli_si128(x, 8));
    const __m128i bits64 =
        _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(bits96, low32), folds, 0x10), _mm_srli_si128(bits96, 4));
    const __m128i quotient = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(bits64, low32), barrett, 0x00), low32);
    const __m128i remainder = _mm_xor_si128(bits64, _mm_clmulepi64_si128(quotient, barrett, 0x10));
    return uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(remainder, 4)));
}

// Folds the remaining 16-byte blocks into lane x, takes its CRC, and the last few bytes with the tables.
TOVRIN_CLMUL TOVRIN_ALWAYS_INLINE uint32_t finish_lane(__m128i x, const uint8_t* p, size_t size) {
    const __m128i by16 = set_fold(kBy16);
    while (size >= 16) {
        x = fold16(x, by16, load16(p));
        p += 16;
        size -= 16;
    }
    const uint32_t c = lane_crc(x);
    return size == 0 ? c : crc_tables_update(c, p, size);
}

// Four 128-bit lanes; size >= 64. Inlined into the SSE and the VEX function below, whose
// targets decide the encoding.
TOVRIN_CLMUL TOVRIN_ALWAYS_INLINE uint32_t clmul128_update(uint32_t c, const uint8_t* p, size_t size) {
    const __m128i by64 = set_fold(kBy64);
    __m128i x0 = _mm_xor_si128(load16(p), _mm_cvtsi32_si128(int(c)));
    __m128i x1 = load16(p + 16), x2 = load16(p + 32), x3 = load16(p + 48);
    p += 64;
    size -= 64;
    while (size >= 64) {
        x0 = fold16(x0, by64, load16(p));
        x1 = fold16(x1, by64, load16(p + 16));
        x2 = fold16(x2, by64, load16(p + 32));
        x3 = fold16(x3, by64, load16(p + 48));
        p += 64;
        size -= 64;
    }
    // Lanes 0, 1 and 2 moved onto lane 3, their multiplies side by side.
    const __m128i by48 = set_fold(kBy48), by32 = set_fold(kBy32), by16 = set_fold(kBy16);
    return finish_lane(fold16(x0, by48, fold16(x1, by32, fold16(x2, by16, x3))), p, size);
}

TOVRIN_CLMUL uint32_t crc_clmul_sse(uint32_t c, const uint8_t* p, size_t size) { return clmul128_update(c, p, size); }

TOVRIN_TARGET("pclmul,avx")
uint32_t crc_clmul_avx(uint32_t c, const uint8_t* p, size_t size) { return clmul128_update(c, p, size); }

#define TOVRIN_VPCLMUL_AVX512 TOVRIN_TARGET("pclmul,avx512f,vpclmulqdq")

TOVRIN_VPCLMUL_AVX512 TOVRIN_ALWAYS_INLINE __m512i set_fold512(FoldConstants k) {
    return _mm512_set_epi64(k.high, k.low, k.high, k.low, k.high, k.low, k.high, k.low);
}

// Lane i of v. (Masked, all four elements: gcc 12's headers make the plain extract warn.)
template <int kLane>
TOVRIN_VPCLMUL_AVX512 TOVRIN_ALWAYS_INLINE __m128i lane(__m512i v) {
    return _mm512_maskz_extracti32x4_epi32(0xF, v, kLane);
}
TOVRIN_VPCLMUL_AVX512 TOVRIN_ALWAYS_INLINE __m512i load64(const uint8_t* p) { return _mm512_loadu_si512(p); }

// fold16 on the four lanes of a 512-bit register at once.
TOVRIN_VPCLMUL_AVX512 TOVRIN_ALWAYS_INLINE __m512i fold64(__m512i x, __m512i k, __m512i next) {
    constexpr int kXor3 = 0x96;   // truth table of a ^ b ^ c
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00), _mm512_clmulepi64_epi128(x, k, 0x11), next,
                                     kXor3);
}

// Four 512-bit registers while at least 256 bytes are left, then one; size >= 64.
TOVRIN_VPCLMUL_AVX512 uint32_t crc_vpclmul_avx512(uint32_t c, const uint8_t* p, size_t size) {
    const __m512i by64 = set_fold512(kBy64);
    __m512i x0 = _mm512_xor_si512(load64(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128(int(c))));
    p += 64;
    size -= 64;
    if (size >= 192) {
        const __m512i by256 = set_fold512(kBy256);
        __m512i x1 = load64(p), x2 = load64(p + 64), x3 = load64(p + 128);
        p += 192;
        size -= 192;
        while (size >= 256) {
            x0 = fold64(x0, by256, load64(p));
            x1 = fold64(x1, by256, load64(p + 64));
            x2 = fold64(x2, by256, load64(p + 128));
            x3 = fold64(x3, by256, load64(p + 192));
            p += 256;
            size -= 256;
        }
        // Registers 0, 1 and 2 moved onto register 3, their multiplies side by side.
        const __m512i by192 = set_fold512(kBy192), by128 = set_fold512(kBy128);
        x0 = fold64(x0, by192, fold64(x1, by128, fold64(x2, by64, x3)));
    }
    while (size >= 64) {
        x0 = fold64(x0, by64, load64(p));
        p += 64;
        size -= 64;
    }
    // Lanes 0, 1 and 2 moved ahead by 48, 32 and 16 bytes onto lane 3, in one multiply.
    const __m512i onto_last =
        _mm512_set_epi64(0, 0, kBy16.high, kBy16.low, kBy32.high, kBy32.low, kBy48.high, kBy48.low);
    const __m512i moved =
        _mm512_xor_si512(_mm512_clmulepi64_epi128(x0, onto_last, 0x00), _mm512_clmulepi64_epi128(x0, onto_last, 0x11));
    const __m128i last =
        _mm_xor_si128(_mm_xor_si128(lane<0>(moved), lane<1>(moved)), _mm_xor_si128(lane<2>(moved), lane<3>(x0)));
    // Clean upper register halves for the code that follows: legacy SSE code pays for dirty ones.
    _mm256_zeroupper();
    return finish_lane(last, p, size);
}

// What each carry-less multiply path needs; AVX registers count only when the operating
// system saves them.
struct CpuFeatures {
    bool clmul = false;          // PCLMULQDQ
    bool clmul_avx = false;      // and AVX
    bool clmul_avx512 = false;   // and AVX-512F and VPCLMULQDQ
};

void cpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]) {
#if defined(_MSC_VER) && !defined(__clang__)
    int r[4];
    __cpuidex(r, int(leaf), int(subleaf));
    for (int i = 0; i < 4; ++i) regs[i] = uint32_t(r[i]);
#else
    __cpuid_count(leaf, subleaf, regs[0], regs[1], regs[2], regs[3]);
#endif
}

// Which register states the operating system saves on a thread switch.
uint64_t saved_register_states() {
#if defined(_MSC_VER) && !defined(__clang__)
    return _xgetbv(0);
#else
    uint32_t low, high;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return uint64_t(high) << 32 | low;
#endif
}

CpuFeatures read_cpu_features() {
    CpuFeatures f;
    uint32_t r[4];
    cpuid(0, 0, r);
    const uint32_t max_leaf = r[0];
    cpuid(1, 0, r);
    f.clmul = (r[2] >> 1) & 1;
    const bool os_saves_registers = (r[2] >> 27) & 1;
    if (!os_saves_registers) return f;
    const uint64_t states = saved_register_states();
    constexpr uint64_t kSseAvx = 0x6, kAvx512 = 0xE0;   // xmm, ymm upper halves; opmasks, zmm
    f.clmul_avx = f.clmul && ((r[2] >> 28) & 1) && (states & kSseAvx) == kSseAvx;
    if (max_leaf >= 7 && f.clmul_avx && (states & kAvx512) == kAvx512) {
        cpuid(7, 0, r);
        f.clmul_avx512 = ((r[1] >> 16) & 1) && ((r[2] >> 10) & 1);
    }
    return f;
}

const CpuFeatures& cpu_features() {
    static const CpuFeatures features = read_cpu_features();
    return features;
}

#endif  // TOVRIN_CRC_X86

std::atomic<Crc32Path>& active_path() {
    static std::atomic<Crc32Path> path{crc32_best_path()};
    return path;
}

uint32_t crc_register_update(uint32_t c, const uint8_t* data, size_t size) {
#if defined(TOVRIN_CRC_X86)
    if (size >= 64) {
        switch (active_path().load(std::memory_order_relaxed)) {
            case Crc32Path::VpclmulAvx512: return crc_vpclmul_avx512(c, data, size);
            case Crc32Path::ClmulAvx: return crc_clmul_avx(c, data, size);
            case Crc32Path::ClmulSse: return crc_clmul_sse(c, data, size);
            case Crc32Path::Tables: break;
        }
    }
#endif
    return crc_tables_update(c, data, size);
}

}  // namespace

const char* crc32_path_name(Crc32Path path) {
    switch (path) {
        case Crc32Path::Tables: return "tables";
        case Crc32Path::ClmulSse: return "clmul_sse";
        case Crc32Path::ClmulAvx: return "clmul_avx";
        case Crc32Path::VpclmulAvx512: return "vpclmul_avx512";
    }
    return "?";
}

bool crc32_path_supported(Crc32Path path) {
#if defined(TOVRIN_CRC_X86)
    const CpuFeatures& f = cpu_features();
    switch (path) {
        case Crc32Path::Tables: return true;
        case Crc32Path::ClmulSse: return f.clmul;
        case Crc32Path::ClmulAvx: return f.clmul_avx;
        case Crc32Path::VpclmulAvx512: return f.clmul_avx512;
    }
    return false;
#else
    return path == Crc32Path::Tables;
#endif
}

Crc32Path crc32_best_path() {
    Crc32Path best = Crc32Path::Tables;
    for (Crc32Path path : kCrc32Paths)
        if (crc32_path_supported(path)) best = path;
    return best;
}

Crc32Path crc32_path() { return active_path().load(std::memory_order_relaxed); }

bool crc32_force_path(Crc32Path path) {
    if (!crc32_path_supported(path)) return false;
    active_path().store(path, std::memory_order_relaxed);
    return true;
}

uint32_t crc32_update(uint32_t crc, const uint8_t* data, size_t size) { return ~crc_register_update(~crc, data, size); }

uint32_t crc32(const uint8_t* data, size_t size) { return crc32_update(0, data, size); }

uint32_t crc32_combine(uint32_t crc_a, uint32_t crc_b, uint64_t size_b) {
    return multiply_mod_poly(x_power(size_b * 8), crc_a) ^ crc_b;
}

uint32_t crc32_parallel(const uint8_t* data, size_t size) {
    constexpr size_t kPartMin = size_t(8) << 20;   // below 8 MB a thread costs more than it saves
    const size_t parts = parts_for(size, kPartMin);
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
