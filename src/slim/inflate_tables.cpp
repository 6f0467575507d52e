#include "slim/inflate_tables.h"

#include <bit>
#include <cstring>

namespace {

// A symbol's meaning before its code length is known: flags, value and extra bits (in the bits
// field; building the table adds the code length to both length fields).
constexpr uint32_t make_meaning(uint32_t flags, uint32_t value, uint32_t extra) { return flags | value << 16 | extra; }
constexpr uint32_t with_length(uint32_t meaning, uint32_t length) { return meaning + (length << 8 | length); }
constexpr uint32_t kNoCodeMeaning = make_meaning(kEntryExceptional, 0, 0);

struct SymbolMeanings {
    uint32_t litlen[288];
    uint32_t dist[30];
    uint32_t codelen[19];
};

constexpr SymbolMeanings make_meanings() {
    SymbolMeanings m{};
    for (uint32_t s = 0; s < 256; ++s) m.litlen[s] = make_meaning(kEntryLiteral, s | kLiteralDistanceSymbol << 9, 0);
    m.litlen[256] = make_meaning(kEntryExceptional | kEntryEndOfBlock, 0, 0);
    for (uint32_t s = 257; s < 286; ++s)
        m.litlen[s] = make_meaning(kEntryExceptional | kEntryLengthOnly, kLengthBase[s - 257], kLengthExtra[s - 257]);
    m.litlen[286] = m.litlen[287] = kNoCodeMeaning;   // symbols a stream may not use
    for (uint32_t s = 0; s < 30; ++s) m.dist[s] = make_meaning(0, kDistBase[s], kDistExtra[s]);
    for (uint32_t s = 0; s < 19; ++s) m.codelen[s] = make_meaning(0, s, 0);
    return m;
}
constexpr SymbolMeanings kMeanings = make_meanings();

// Codes are defined most significant bit first but arrive least significant bit first.
constexpr std::array<uint8_t, 256> make_reversed_bytes() {
    std::array<uint8_t, 256> r{};
    for (int i = 0; i < 256; ++i)
        for (int b = 0; b < 8; ++b)
            if (i & (1 << b)) r[i] |= uint8_t(0x80 >> b);
    return r;
}
constexpr std::array<uint8_t, 256> kReversedBytes = make_reversed_bytes();

uint32_t reverse_bits(uint32_t code, int len) {
    const uint32_t r16 = uint32_t(kReversedBytes[code & 0xFF]) << 8 | kReversedBytes[(code >> 8) & 0xFF];
    return r16 >> (16 - len);
}

// The symbol of a distance that is a symbol's base.
uint32_t distance_symbol(uint32_t base) {
    const uint32_t v = base - 1;
    if (v < 4) return v;
    const uint32_t top = uint32_t(std::bit_width(v)) - 1;   // two symbols per power of two
    return 2 * top + ((v >> (top - 1)) & 1);
}

// The first canonical code of each length.
void first_codes(const uint16_t count[16], uint32_t first[16]) {
    uint32_t code = 0;
    first[0] = 0;
    for (int len = 1; len <= kMaxCodeBits; ++len) {
        code = (code + (len == 1 ? 0 : count[len - 1])) << 1;
        first[len] = code;
    }
}

// An incomplete (or empty) code: every slot starts as "no code", then the codes go in.
void build_sparse_table(const uint8_t* lengths, int n, const uint16_t count[16], int max_len, const uint32_t* meanings,
                        unsigned primary, uint32_t* table) {
    uint32_t next_code[16];
    first_codes(count, next_code);
    const uint32_t primary_size = 1u << primary;
    const uint32_t sub_bits = max_len > int(primary) ? uint32_t(max_len) - primary : 0;
    const uint32_t sub_size = 1u << sub_bits;
    uint32_t next_sub = primary_size;
    for (uint32_t i = 0; i < primary_size; ++i) table[i] = with_length(kNoCodeMeaning, kMaxCodeBits);

    for (int s = 0; s < n; ++s) {
        const int len = lengths[s];
        if (len == 0) continue;
        const uint32_t rev = reverse_bits(next_code[len]++, len);
        if (len <= int(primary)) {
            for (uint32_t i = rev; i < primary_size; i += 1u << len) table[i] = with_length(meanings[s], uint32_t(len));
            continue;
        }
        const uint32_t prefix = rev & (primary_size - 1);
        if ((table[prefix] & kEntrySubtable) == 0) {
            table[prefix] = make_meaning(kEntryExceptional | kEntrySubtable, next_sub, 0) | sub_bits << 8 | primary;
            for (uint32_t i = 0; i < sub_size; ++i) table[next_sub + i] = with_length(kNoCodeMeaning, kMaxCodeBits);
            next_sub += sub_size;
        }
        const uint32_t sub = entry_value(table[prefix]);
        const uint32_t step = 1u << (uint32_t(len) - primary);
        for (uint32_t i = rev >> primary; i < sub_size; i += step) table[sub + i] = with_length(meanings[s], uint32_t(len));
    }
}

// One copy for all three tables of a block: a copy per table would double the code each block
// runs through, which costs more than it saves when blocks are short.
#if defined(__GNUC__) && !defined(__clang__)
#define TOVRIN_ONE_COPY __attribute__((noipa))
#else
#define TOVRIN_ONE_COPY
#endif

TOVRIN_ONE_COPY void build_table(const uint8_t* lengths, int n, const uint16_t counts[16], const uint32_t* meanings,
                                 unsigned primary, uint32_t* table) {
    uint16_t count[16];
    std::memcpy(count, counts, sizeof(count));
    count[0] = 0;
    uint32_t space = 0;
    int max_len = 0;
    for (int len = 1; len <= kMaxCodeBits; ++len) {
        space += uint32_t(count[len]) << (kMaxCodeBits - len);
        if (count[len] != 0) max_len = len;
    }
    if (space != 1u << kMaxCodeBits) {
        build_sparse_table(lengths, n, count, max_len, meanings, primary, table);
        return;
    }
    // A complete code covers every slot, so nothing needs clearing. Symbols sorted by code
    // length give the codes in canonical order.
    uint16_t offset[16];
    offset[1] = 0;
    for (int len = 1; len < kMaxCodeBits; ++len) offset[len + 1] = uint16_t(offset[len] + count[len]);
    uint16_t sorted[288];
    for (int s = 0; s < n; ++s)
        if (lengths[s] != 0) sorted[offset[lengths[s]]++] = uint16_t(s);

    // Codes up to the primary bits: the table grows by doubling, which copies every shorter
    // code to the slots it also owns, and each new code then takes one slot.
    const uint16_t* sym = sorted;
    uint32_t code = 0;
    unsigned filled_bits = 0;
    table[0] = 0;
    int len = 1;
    for (; len <= int(primary) && len <= max_len; ++len) {
        code <<= 1;
        if (count[len] == 0) continue;
        for (; filled_bits < unsigned(len); ++filled_bits)
            std::memcpy(table + (1u << filled_bits), table, sizeof(uint32_t) << filled_bits);
        for (int k = 0; k < count[len]; ++k) table[reverse_bits(code++, len)] = with_length(meanings[*sym++], uint32_t(len));
    }
    for (; filled_bits < primary; ++filled_bits)
        std::memcpy(table + (1u << filled_bits), table, sizeof(uint32_t) << filled_bits);
    if (max_len <= int(primary)) return;

    // Longer codes sharing their first `primary` bits are consecutive in canonical order.
    const uint32_t primary_size = 1u << primary;
    const uint32_t sub_bits = uint32_t(max_len) - primary;
    const uint32_t sub_size = 1u << sub_bits;
    uint32_t next_sub = primary_size;
    uint32_t last_prefix = ~0u;
    uint32_t sub = 0;
    for (; len <= max_len; ++len) {
        code <<= 1;
        const uint32_t step = 1u << (uint32_t(len) - primary);
        for (int k = 0; k < count[len]; ++k) {
            const uint32_t rev = reverse_bits(code++, len);
            const uint32_t prefix = rev & (primary_size - 1);
            if (prefix != last_prefix) {
                last_prefix = prefix;
                sub = next_sub;
                table[prefix] = make_meaning(kEntryExceptional | kEntrySubtable, sub, 0) | sub_bits << 8 | primary;
                next_sub += sub_size;
            }
            const uint32_t entry = with_length(meanings[*sym++], uint32_t(len));
            for (uint32_t i = rev >> primary; i < sub_size; i += step) table[sub + i] = entry;
        }
    }
}

}  // namespace

int count_code_lengths(const uint8_t* lengths, int n, uint16_t count[16]) {
    // Four histograms side by side: runs of equal lengths would otherwise make each increment
    // wait for the one before.
    uint16_t part[4][16] = {};
    int s = 0;
    for (; s + 4 <= n; s += 4) {
        part[0][lengths[s]]++;
        part[1][lengths[s + 1]]++;
        part[2][lengths[s + 2]]++;
        part[3][lengths[s + 3]]++;
    }
    for (; s < n; ++s) part[0][lengths[s]]++;
    for (int len = 0; len < 16; ++len) count[len] = uint16_t(part[0][len] + part[1][len] + part[2][len] + part[3][len]);

    if (count[0] == n) return 0;
    int left = 1;
    for (int len = 1; len <= kMaxCodeBits; ++len) {
        left <<= 1;
        left -= count[len];
        if (left < 0) return left;
    }
    return left;
}

void build_codelen_table(const uint8_t lengths[19], const uint16_t count[16], uint32_t table[kCodeLenTableSize]) {
    build_table(lengths, 19, count, kMeanings.codelen, kCodeLenBits, table);
}

void build_litlen_table(const uint8_t* lengths, int n, const uint16_t count[16], uint32_t table[kLitLenTableSize]) {
    build_table(lengths, n, count, kMeanings.litlen, kLitLenBits, table);
}

void build_dist_table(const uint8_t* lengths, int n, const uint16_t count[16], uint32_t table[kDistTableSize]) {
    build_table(lengths, n, count, kMeanings.dist, kDistBits, table);
}

bool worth_pairing(const uint8_t* litlen_lengths, int nlen, const uint16_t dist_count[16]) {
    // A code of n bits stands for about 2^-n of the symbols. The share of distances whose code
    // has at most r bits, in units of 2^-15, for every r:
    uint32_t dist_share_upto[16];
    uint32_t share = 0;
    dist_share_upto[0] = 0;
    for (int len = 1; len <= kMaxCodeBits; ++len) {
        share += uint32_t(dist_count[len]) << (kMaxCodeBits - len);
        dist_share_upto[len] = share;
    }
    uint64_t paired = 0, all = 0;   // in units of 2^-30
    for (int s = 257; s < nlen; ++s) {
        const uint32_t len = litlen_lengths[s];
        if (len == 0) continue;
        const uint64_t weight = 1u << (kMaxCodeBits - len);
        all += weight << kMaxCodeBits;
        const uint32_t head = len + kLengthExtra[s - 257];
        if (head < kLitLenBits) paired += weight * dist_share_upto[kLitLenBits - head];
    }
    return paired >= all - all / 8;
}

void pair_lengths_with_distances(const uint8_t* litlen_lengths, int nlen, const uint16_t litlen_count[16],
                                 CodeTables& tables) {
    // The canonical code of the first length symbol of each code length: literals and end of
    // block come first in symbol order.
    uint16_t length_count[16] = {};
    for (int s = 257; s < nlen; ++s) length_count[litlen_lengths[s]]++;
    uint32_t next_code[16];
    first_codes(litlen_count, next_code);
    for (int len = 1; len <= kMaxCodeBits; ++len) next_code[len] += litlen_count[len] - length_count[len];

    constexpr uint32_t kDistMask = (1u << kDistBits) - 1;
    for (int s = 257; s < nlen; ++s) {
        const uint32_t len = litlen_lengths[s];
        if (len == 0) continue;
        const uint32_t code = reverse_bits(next_code[len]++, int(len));
        const uint32_t extra = kLengthExtra[s - 257];
        const uint32_t length_bits = len + extra;
        if (length_bits >= kLitLenBits) continue;
        // The slots of this length code: each value of its extra bits, then whatever bits follow,
        // which begin with the distance code.
        for (uint32_t x = 0; x < (1u << extra); ++x) {
            const uint32_t length = kLengthBase[s - 257] + x;
            const uint32_t slot = code | x << len;
            for (uint32_t rest = 0; rest < (1u << (kLitLenBits - length_bits)); ++rest) {
                const uint32_t d = tables.dist[rest & kDistMask];
                const uint32_t head = length_bits + entry_code_length(d);
                const uint32_t whole = (head + entry_bits(d) - entry_code_length(d)) | head << 8 | length << 16 |
                                       distance_symbol(entry_value(d)) << 25;
                const bool fits = !(d & kEntryExceptional) && head <= kLitLenBits;
                uint32_t& entry = tables.litlen[slot | rest << length_bits];
                entry = fits ? whole : entry;
            }
        }
    }
}

const CodeTables& fixed_code_tables() {
    // A function-local static is built once, safely from any thread.
    static const CodeTables tables = [] {
        CodeTables t{};
        uint8_t lengths[288];
        for (int s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        uint16_t count[16];
        count_code_lengths(lengths, 288, count);
        build_litlen_table(lengths, 288, count, t.litlen);
        uint8_t dist_lengths[30];
        for (auto& l : dist_lengths) l = 5;
        count_code_lengths(dist_lengths, 30, count);
        build_dist_table(dist_lengths, 30, count, t.dist);
        return t;
    }();
    return tables;
}
