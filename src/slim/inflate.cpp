// Table-driven raw DEFLATE decoder.
//
// How it works, in short:
// - Bits come from a 64-bit buffer, least significant bit first. A refill tops it up to at
//   least 56 bits, with one unaligned 8-byte load when 8 input bytes remain and byte by
//   byte near the end. `count` is always the exact number of valid bits, so the bytes
//   consumed are known exactly when decoding stops.
// - Each Huffman code becomes a lookup table indexed by the next `primary` stream bits.
//   Codes longer than that go through a second-level table hanging off the primary entry.
//   An entry says what its code means (literal, length, end of block, ...), its base value,
//   and how many bits the code and its extra bits take together, so that one shift
//   consumes both.
// - Bit patterns that match no code get an entry of length 15, the longest code: -10 is
//   reported only once 15 bits are there, so a stream whose input ends first gives 2 (input
//   short), whatever the bits that are there would have meant.
// - One refill gives enough bits for a whole length/distance pair (at most 48 bits) or for
//   up to four literals, so the main loop refills once per step and only checks `count`
//   against what it uses. There the 8-byte refill leaves all 64 buffer bits holding stream
//   bits (those above `count` are read again by the next refill), so after a step the low
//   16 bits are real and the next code is looked up before the refill lands.
#include "slim/inflate.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "slim/deflate_format.h"
#include "slim/le_bytes.h"

namespace {

// ---------------------------------------------------------------------------
// Table entries, laid out so the hot path needs few operations:
//   bits 0-5   total bits the entry takes: code length plus extra bits, so one shift of the
//              bit buffer consumes both (x86 shifts use only these low bits)
//   bits 8-11  code length alone (where the extra bits start); for a subtable pointer, the
//              subtable's index bits
//   bit 12     exceptional: subtable pointer, end of block, no code or bad symbol
//   bit 13     subtable pointer
//   bit 14     end of block
//   bits 16-30 value: literal byte, base length or distance, code-length symbol, subtable start
//   bit 31     literal (tested with one sign check)
// Entries in a subtable carry the full code length, so they decode exactly like primary ones.

constexpr uint32_t kTotalMask = 63;
constexpr uint32_t kExceptional = 1u << 12;
constexpr uint32_t kSubtable = 1u << 13;
constexpr uint32_t kEndOfBlock = 1u << 14;
constexpr uint32_t kLiteral = 1u << 31;

// A symbol's meaning before its code length is known: flags, value and extra bits (in the
// total field; building the table adds the code length to both length fields).
constexpr uint32_t make_meaning(uint32_t flags, uint32_t value, uint32_t extra) { return flags | value << 16 | extra; }
constexpr uint32_t with_length(uint32_t meaning, uint32_t length) { return meaning + (length << 8 | length); }
constexpr uint32_t kNoCodeMeaning = make_meaning(kExceptional, 0, 0);

inline uint32_t entry_total(uint32_t e) { return e & kTotalMask; }
inline uint32_t entry_code_length(uint32_t e) { return (e >> 8) & 15; }
inline uint32_t entry_value(uint32_t e) { return (e >> 16) & 0x7FFF; }
// The extra bits' value, from the bit buffer as it was before the entry was consumed.
inline uint32_t entry_extra_value(uint32_t e, uint64_t bits) {
    return (uint32_t(bits) & ((1u << entry_total(e)) - 1)) >> entry_code_length(e);
}

constexpr int kMaxCodeBits = 15;
constexpr int kMaxLitLenCodes = 286;
constexpr int kMaxDistCodes = 30;

constexpr unsigned kLitLenBits = 11;
constexpr unsigned kDistBits = 8;
constexpr unsigned kCodeLenBits = 7;   // code-length codes are at most 7 bits: no subtables
// Room for the primary table plus one second-level table (sized for the longest code)
// per symbol that is longer than the primary bits: a loose but simple bound.
constexpr int kLitLenTableSize = (1 << kLitLenBits) + 288 * (1 << (kMaxCodeBits - kLitLenBits));
constexpr int kDistTableSize = (1 << kDistBits) + kMaxDistCodes * (1 << (kMaxCodeBits - kDistBits));
constexpr int kCodeLenTableSize = 1 << kCodeLenBits;

// What each symbol means, without its code length (filled in when a table is built).
struct SymbolMeanings {
    uint32_t litlen[288];
    uint32_t dist[30];
    uint32_t codelen[19];
};

constexpr SymbolMeanings make_meanings() {
    SymbolMeanings m{};
    for (uint32_t s = 0; s < 256; ++s) m.litlen[s] = make_meaning(kLiteral, s, 0);
    m.litlen[256] = make_meaning(kExceptional | kEndOfBlock, 0, 0);
    for (uint32_t s = 257; s < 286; ++s) m.litlen[s] = make_meaning(0, kLengthBase[s - 257], kLengthExtra[s - 257]);
    m.litlen[286] = m.litlen[287] = make_meaning(kExceptional, 0, 0);   // bad symbols
    for (uint32_t s = 0; s < 30; ++s) m.dist[s] = make_meaning(0, kDistBase[s], kDistExtra[s]);
    for (uint32_t s = 0; s < 19; ++s) m.codelen[s] = make_meaning(0, s, 0);
    return m;
}
constexpr SymbolMeanings kMeanings = make_meanings();

// ---------------------------------------------------------------------------
// Building a code.

// Codes still free after assigning every length: negative when over-subscribed, 0 when
// complete, positive when incomplete. A code with no lengths at all counts as complete.
int code_space_left(const uint8_t* lengths, int n, uint16_t count[16]) {
    for (int len = 0; len < 16; ++len) count[len] = 0;
    for (int s = 0; s < n; ++s) count[lengths[s]]++;
    if (count[0] == n) return 0;
    int left = 1;
    for (int len = 1; len <= kMaxCodeBits; ++len) {
        left <<= 1;
        left -= count[len];
        if (left < 0) return left;
    }
    return left;
}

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

// An incomplete (or empty) code: every slot starts as "no code", then the codes go in.
void build_sparse_table(const uint8_t* lengths, int n, const uint32_t* meanings, unsigned primary, uint32_t* table) {
    uint16_t count[16] = {};
    int max_len = 0;
    for (int s = 0; s < n; ++s) {
        count[lengths[s]]++;
        if (lengths[s] > max_len) max_len = lengths[s];
    }
    count[0] = 0;
    uint32_t next_code[16] = {};
    uint32_t code = 0;
    for (int len = 1; len <= kMaxCodeBits; ++len) {
        code = (code + count[len - 1]) << 1;
        next_code[len] = code;
    }

    const uint32_t primary_size = 1u << primary;
    const uint32_t sub_bits = max_len > int(primary) ? uint32_t(max_len) - primary : 0;
    const uint32_t sub_size = 1u << sub_bits;
    uint32_t next_sub = primary_size;
    // A complete code fills every slot; only an incomplete (or empty) one leaves holes.
    uint32_t space = 0;
    for (int len = 1; len <= kMaxCodeBits; ++len) space += uint32_t(count[len]) << (kMaxCodeBits - len);
    const bool complete = space == 1u << kMaxCodeBits;
    // Subtable pointers are recognised in the primary table, so it starts clean when there are any.
    if (!complete || sub_bits > 0)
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
        if ((table[prefix] & kSubtable) == 0) {
            table[prefix] = make_meaning(kExceptional | kSubtable, next_sub, 0) | sub_bits << 8 | primary;
            if (!complete)
                for (uint32_t i = 0; i < sub_size; ++i) table[next_sub + i] = with_length(kNoCodeMeaning, kMaxCodeBits);
            next_sub += sub_size;
        }
        const uint32_t sub = entry_value(table[prefix]);
        const uint32_t step = 1u << (uint32_t(len) - primary);
        for (uint32_t i = rev >> primary; i < sub_size; i += step) table[sub + i] = with_length(meanings[s], uint32_t(len));
    }
}

// Fills `table` for the canonical code of `lengths`. Only called for codes that passed
// the checks (never over-subscribed), so the subtables fit the bound above.
void build_table(const uint8_t* lengths, int n, const uint32_t* meanings, unsigned primary, uint32_t* table) {
    uint16_t count[16] = {};
    for (int s = 0; s < n; ++s) count[lengths[s]]++;
    count[0] = 0;
    uint32_t space = 0;
    int max_len = 0;
    for (int len = 1; len <= kMaxCodeBits; ++len) {
        space += uint32_t(count[len]) << (kMaxCodeBits - len);
        if (count[len] != 0) max_len = len;
    }
    if (space != 1u << kMaxCodeBits) {
        build_sparse_table(lengths, n, meanings, primary, table);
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
                table[prefix] = make_meaning(kExceptional | kSubtable, sub, 0) | sub_bits << 8 | primary;
                next_sub += sub_size;
            }
            const uint32_t entry = with_length(meanings[*sym++], uint32_t(len));
            for (uint32_t i = rev >> primary; i < sub_size; i += step) table[sub + i] = entry;
        }
    }
}

// Both tables of a block in one record: the fast loop then reaches both from one register.
struct CodeTables {
    uint32_t litlen[kLitLenTableSize];
    uint32_t dist[kDistTableSize];
};

const CodeTables& fixed_tables() {
    // Built once, on first use; a function-local static is safe from any thread.
    static const CodeTables tables = [] {
        CodeTables t{};
        uint8_t lengths[288];
        for (int s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        build_table(lengths, 288, kMeanings.litlen, kLitLenBits, t.litlen);
        uint8_t dist_lengths[30];
        for (auto& l : dist_lengths) l = 5;
        build_table(dist_lengths, 30, kMeanings.dist, kDistBits, t.dist);
        return t;
    }();
    return tables;
}

// ---------------------------------------------------------------------------
// Decoding.

struct Inflater {
    uint8_t* out;
    uint32_t out_cap;
    uint32_t out_pos;
    const uint8_t* in;
    const uint8_t* in_end;
    uint64_t bits;    // valid bits are the low `count`; higher bits may hold a copy of the next input
    unsigned count;
};

// Matches with a period (distance) below 8, by period: the low bytes that hold one period,
// the factor that copies them across a word, and the largest multiple of the period in a word.
constexpr uint64_t kPatternMask[8] = {0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF, 0xFFFFFFFFFF, 0xFFFFFFFFFFFF, 0xFFFFFFFFFFFFFF};
constexpr uint64_t kPatternSpread[8] = {0,
                                        0x0101010101010101ull,
                                        0x0001000100010001ull,
                                        0x0001000001000001ull,
                                        0x0000000100000001ull,
                                        0x0000010000000001ull,
                                        0x0001000000000001ull,
                                        0x0100000000000001ull};
constexpr uint32_t kPatternStep[8] = {0, 8, 8, 6, 8, 5, 6, 7};

// Tops the bit buffer up to at least 56 bits, or to all that is left of the input.
inline void refill(Inflater& z) {
    if (z.in_end - z.in >= 8) {
        z.bits |= load_le64(z.in) << z.count;
        z.in += (63 - z.count) >> 3;
        z.count |= 56;
    } else {
        while (z.count <= 56 && z.in < z.in_end) {
            z.bits |= uint64_t(*z.in++) << z.count;
            z.count += 8;
        }
    }
}

inline uint32_t peek(const Inflater& z, unsigned n) { return uint32_t(z.bits) & ((1u << n) - 1); }
inline void consume(Inflater& z, unsigned n) {
    z.bits >>= n;
    z.count -= n;
}

// The entry of the next code in the stream, through its subtable if it has one; nothing consumed.
inline uint32_t lookup(const uint32_t* table, unsigned primary, uint64_t bits) {
    const uint32_t e = table[uint32_t(bits) & ((1u << primary) - 1)];
    if ((e & kSubtable) == 0) return e;
    return table[entry_value(e) + (uint32_t(bits >> primary) & ((1u << entry_code_length(e)) - 1))];
}

// Copies a match of `length` bytes from `dist` back; the caller checked both bounds.
inline void copy_match(Inflater& z, uint32_t dist, uint32_t length) {
    uint8_t* d = z.out + z.out_pos;
    const uint8_t* s = d - dist;
    const uint32_t room_after = z.out_cap - z.out_pos - length;
    z.out_pos += length;
    if (dist >= 8 && room_after >= 8) {
        // Whole words; each word reads only bytes already written (dist >= 8).
        uint8_t* const end = d + length;
        do {
            std::memcpy(d, s, 8);
            d += 8;
            s += 8;
        } while (d < end);
    } else if (dist == 1) {
        std::memset(d, *s, length);
    } else {
        for (uint32_t i = 0; i < length; ++i) d[i] = s[i];
    }
}

// The fast loop: far from both ends there is no need to check for input or output room
// per symbol. One 8-byte refill covers a whole length/distance pair, and matches may be
// copied in whole words. State lives in locals so that stores to the output (a uint8_t
// pointer, which may alias anything) do not force it back to memory. Returns
// kFastLoopEnded when it gets near an end; the careful loop takes over from there.
constexpr int32_t kFastLoopEnded = 100;
constexpr uint32_t kFastOutputRoom = 258 + 32 + 4;   // longest match, its over-copy, a literal run
constexpr std::ptrdiff_t kFastInputRoom = 16;         // one refill and the word loaded for the next

// Forced inline so that each caller below compiles it for its own instruction set.
#if defined(__GNUC__) || defined(__clang__)
#define TOVRIN_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define TOVRIN_ALWAYS_INLINE inline
#endif

// Keeps a value's computation where it stands in the code: the compiler may not move it
// past later branches into the one path that uses it.
#if defined(__GNUC__) || defined(__clang__)
template <typename T>
TOVRIN_ALWAYS_INLINE void keep_in_order(T& value) {
    asm volatile("" : "+r"(value));
}
#else
template <typename T>
inline void keep_in_order(T&) {}
#endif

// A match of up to 4 bytes, byte by byte and in order, so that it is right for any distance,
// even one below the length.
TOVRIN_ALWAYS_INLINE void copy_four_bytes(uint8_t* out, const uint8_t* from) {
    out[0] = from[0];
    out[1] = from[1];
    out[2] = from[2];
    out[3] = from[3];
}

// Copies a match in the fast loop, which leaves room for writing past its end.
template <bool kShortFirst>
TOVRIN_ALWAYS_INLINE void copy_match_fast(uint8_t* out, const uint8_t* from, uint32_t length, uint32_t distance) {
    uint8_t* const end = out + length;
    if (kShortFirst && ((length <= 4) & (distance >= 4))) {
        std::memcpy(out, from, 4);   // from 4 bytes back or more: bytes already written
    } else if (distance >= 32) {
        // 16 bytes at a time; each load reads only bytes already written. Most matches
        // are 32 bytes or shorter: those take no loop branch at all.
        std::memcpy(out, from, 16);
        std::memcpy(out + 16, from + 16, 16);
        if (length > 32) {
            out += 32;
            from += 32;
            do {
                std::memcpy(out, from, 16);
                out += 16;
                from += 16;
            } while (out < end);
        }
    } else if (length <= 4) {
        copy_four_bytes(out, from);
    } else if (distance >= 8) {
        // Short periods: reloading bytes just stored would overlap those stores partly,
        // which stalls store forwarding. Two words read once (the period's start and
        // its end, overlapping) are stored again for each period.
        if (distance >= 16) {
            uint8_t head[16], tail[16];
            std::memcpy(head, from, 16);
            std::memcpy(tail, out - 16, 16);
            do {
                std::memcpy(out, head, 16);
                std::memcpy(out + distance - 16, tail, 16);
                out += distance;
            } while (out < end);
        } else {
            const uint64_t head = load_le64(from);
            const uint64_t tail = load_le64(out - 8);
            do {
                store_le64(out, head);
                store_le64(out + distance - 8, tail);
                out += distance;
            } while (out < end);
        }
    } else {
        // Period below 8: one word holds the pattern from the match start on, and storing
        // it every `step` bytes (a multiple of the period) repeats it with no loads.
        const uint64_t pattern = (load_le64(from) & kPatternMask[distance]) * kPatternSpread[distance];
        const uint32_t step = kPatternStep[distance];
        do {
            store_le64(out, pattern);
            out += step;
        } while (out < end);
    }
}

// `kShortFirst`: matches of up to 4 bytes are told apart before the distance decides the copy,
// which pays where nearly all matches are that short and their distances mixed.
template <bool kShortFirst>
TOVRIN_ALWAYS_INLINE int32_t decode_fast_body(Inflater& z, const CodeTables& tables) {
    const uint32_t* const litlen = tables.litlen;
    const uint32_t* const dist = tables.dist;
    uint8_t* const out_begin = z.out;
    uint8_t* out = z.out + z.out_pos;
    uint8_t* const out_limit = z.out + (z.out_cap - kFastOutputRoom);
    const uint8_t* in = z.in;
    const uint8_t* const in_limit = z.in_end - kFastInputRoom;
    uint64_t bits = z.bits;
    // Only the low 6 bits of `count` are the bit count: whole entries are subtracted from it
    // (their low bits are what they take), which saves masking on every symbol.
    uint32_t count = z.count;
    int32_t status = kFastLoopEnded;
    constexpr uint32_t kLitLenMask = (1u << kLitLenBits) - 1;
    constexpr uint32_t kDistMask = (1u << kDistBits) - 1;

    // The word the next refill adds is loaded as soon as `in` is known, so that a refill only
    // shifts and merges. A refill moves `in` at most 7 bytes past `in_limit`, so that word
    // is inside the input.
    uint64_t word = 0;
    auto refill_fast = [&] {
        const uint32_t c = count & kTotalMask;
        bits |= word << c;
        in += (63 - c) >> 3;
        count = c | 56;
        word = load_le64(in);
        keep_in_order(word);
    };
    if (out > out_limit || in > in_limit) return kFastLoopEnded;
    word = load_le64(in);
    refill_fast();
    // The next literal/length entry is looked up as early as possible (before the previous
    // match is copied) so that the table load overlaps the copy.
    uint32_t e = litlen[bits & kLitLenMask];
    uint32_t d;
    // Whether a symbol is a literal or a length is the branch the CPU guesses worst. The bits
    // after a symbol are the next literal's if it is one and the distance code's if it is a
    // length, so both table entries are loaded before that branch: when the guess was wrong,
    // the distance entry is on its way already. `spec_distance` keeps the load ahead of the branch.
    auto spec_distance = [&] {
        d = dist[(bits >> (e & kTotalMask)) & kDistMask];
        keep_in_order(d);
    };
    for (;;) {
        if (e & kSubtable) e = litlen[entry_value(e) + (uint32_t(bits >> kLitLenBits) & ((1u << entry_code_length(e)) - 1))];
        spec_distance();
        if (e & kLiteral) {
            bits >>= e & kTotalMask;
            count -= e;
            *out++ = uint8_t(e >> 16);
            // Up to three more literals need no refill: the first took at most 15 bits and
            // those found in the primary table take at most kLitLenBits, 48 of the 64. The
            // output limit leaves room for the four bytes. A length found after the third
            // takes at most 16 more bits (a primary entry), which leaves the 8 bits of the
            // distance lookup among the 64 as well.
            e = litlen[bits & kLitLenMask];
            spec_distance();
            if (e & kLiteral) {
                bits >>= e & kTotalMask;
                count -= e;
                *out++ = uint8_t(e >> 16);
                e = litlen[bits & kLitLenMask];
                spec_distance();
                if (e & kLiteral) {
                    bits >>= e & kTotalMask;
                    count -= e;
                    *out++ = uint8_t(e >> 16);
                    e = litlen[bits & kLitLenMask];
                    spec_distance();
                    if (e & kLiteral) {
                        bits >>= e & kTotalMask;
                        count -= e;
                        *out++ = uint8_t(e >> 16);
                        if (out > out_limit || in > in_limit) break;
                        // At most 48 bits went since the last refill, so the buffer's low 16
                        // bits are stream bits already: the lookup need not wait for the refill.
                        e = litlen[bits & kLitLenMask];
                        refill_fast();
                        continue;
                    }
                }
            }
            // A length (or end of block) after one to three literals: its distance entry is
            // loaded already. The output room covers those literals and the longest match,
            // whose own check follows it. A subtable pointer goes round again to be resolved.
            if (in > in_limit) break;
            refill_fast();
            if (e & kSubtable) {
                if (out > out_limit) break;
                continue;
            }
        }
        // Code and extra bits go in one shift.
        uint64_t saved = bits;
        bits >>= e & kTotalMask;
        count -= e;
        if (e & kExceptional) {
            status = (e & kEndOfBlock) ? kInflateOk : kInflateBadCode;
            break;
        }
        const uint32_t length = (e >> 16) + entry_extra_value(e, saved);   // not a literal: bit 31 is clear

        if (d & kSubtable) d = dist[entry_value(d) + (uint32_t(bits >> kDistBits) & ((1u << entry_code_length(d)) - 1))];
        saved = bits;
        bits >>= d & kTotalMask;
        count -= d;
        if (d & kExceptional) {
            status = kInflateBadCode;
            break;
        }
        const uint32_t distance = (d >> 16) + entry_extra_value(d, saved);
        if (distance > uint32_t(out - out_begin)) {
            status = kInflateDistanceTooFar;
            break;
        }
        const uint8_t* const from = out - distance;
        uint8_t* const end = out + length;
        if (end > out_limit || in > in_limit) {   // the fast loop's last match
            copy_match_fast<kShortFirst>(out, from, length, distance);
            out = end;
            break;
        }
        e = litlen[bits & kLitLenMask];
        refill_fast();
        copy_match_fast<kShortFirst>(out, from, length, distance);
        out = end;
    }
    z.out_pos = uint32_t(out - out_begin);
    z.in = in;
    z.bits = bits;
    z.count = count & kTotalMask;
    return status;
}

template <bool kShortFirst>
int32_t decode_fast_portable(Inflater& z, const CodeTables& tables) {
    return decode_fast_body<kShortFirst>(z, tables);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// With BMI2 variable shifts and masks take any register and need no setup (shrx, shlx,
// bzhi), which matters in a loop that shifts by table values on every symbol.
template <bool kShortFirst>
__attribute__((target("bmi,bmi2"))) int32_t decode_fast_bmi2(Inflater& z, const CodeTables& tables) {
    return decode_fast_body<kShortFirst>(z, tables);
}

using DecodeFast = int32_t (*)(Inflater&, const CodeTables&);
DecodeFast pick_decode_fast(bool short_first) {
    static const bool bmi2 = __builtin_cpu_supports("bmi2");
    if (bmi2) return short_first ? decode_fast_bmi2<true> : decode_fast_bmi2<false>;
    return short_first ? decode_fast_portable<true> : decode_fast_portable<false>;
}
#else
inline auto pick_decode_fast(bool short_first) { return short_first ? decode_fast_portable<true> : decode_fast_portable<false>; }
#endif

// Whether a block's matches are nearly all 3 or 4 bytes long, judged by the length codes:
// a code of n bits stands for about 2^-n of the symbols.
bool mostly_short_matches(const uint8_t* litlen_lengths, int nlen) {
    uint32_t short_weight = 0, all_weight = 0;
    for (int s = 257; s < nlen; ++s) {
        const uint32_t w = litlen_lengths[s] == 0 ? 0 : 1u << (kMaxCodeBits - litlen_lengths[s]);
        all_weight += w;
        if (s <= 258) short_weight += w;
    }
    return short_weight >= all_weight - all_weight / 8;
}

// One symbol at a time with every check: used near the ends of input and output.
int32_t decode_codes(Inflater& z, const CodeTables& tables, bool short_first) {
    const uint32_t* const litlen = tables.litlen;
    const uint32_t* const dist = tables.dist;
    const auto decode_fast = pick_decode_fast(short_first);
    for (;;) {
        if (z.in_end - z.in >= kFastInputRoom && z.out_cap - z.out_pos >= kFastOutputRoom) {
            const int32_t status = decode_fast(z, tables);
            if (status != kFastLoopEnded) return status;
        }
        refill(z);
        const uint32_t e = lookup(litlen, kLitLenBits, z.bits);
        if (entry_code_length(e) > z.count) return kInflateInputShort;
        if (e & kLiteral) {
            consume(z, entry_code_length(e));
            if (z.out_pos == z.out_cap) return kInflateOutputFull;
            z.out[z.out_pos++] = uint8_t(entry_value(e));
            continue;
        }
        if (e & kExceptional) {   // end of block, no code, or symbol 286/287
            consume(z, entry_code_length(e));
            return (e & kEndOfBlock) ? kInflateOk : kInflateBadCode;
        }
        if (entry_total(e) > z.count) return kInflateInputShort;
        const uint32_t length = entry_value(e) + entry_extra_value(e, z.bits);
        consume(z, entry_total(e));

        const uint32_t d = lookup(dist, kDistBits, z.bits);
        if (entry_code_length(d) > z.count) return kInflateInputShort;
        if (d & kExceptional) {
            consume(z, entry_code_length(d));
            return kInflateBadCode;
        }
        if (entry_total(d) > z.count) return kInflateInputShort;
        const uint32_t distance = entry_value(d) + entry_extra_value(d, z.bits);
        consume(z, entry_total(d));

        if (distance > z.out_pos) return kInflateDistanceTooFar;
        if (length > z.out_cap - z.out_pos) return kInflateOutputFull;
        copy_match(z, distance, length);
    }
}

int32_t decode_stored(Inflater& z) {
    // The block starts at the next byte boundary; whole bytes still buffered go back.
    consume(z, z.count & 7);
    z.in -= z.count >> 3;
    z.bits = 0;
    z.count = 0;
    if (z.in_end - z.in < 4) return kInflateInputShort;
    const uint32_t len = uint32_t(z.in[0]) | uint32_t(z.in[1]) << 8;
    const uint32_t nlen = uint32_t(z.in[2]) | uint32_t(z.in[3]) << 8;
    z.in += 4;
    if (len != (~nlen & 0xFFFF)) return kInflateBadStoredLength;
    if (uint32_t(z.in_end - z.in) < len) return kInflateInputShort;
    if (z.out_cap - z.out_pos < len) return kInflateOutputFull;
    if (len > 0) std::memcpy(z.out + z.out_pos, z.in, len);
    z.in += len;
    z.out_pos += len;
    return kInflateOk;
}

int32_t decode_dynamic(Inflater& z) {
    refill(z);
    if (z.count < 14) return kInflateInputShort;
    const int nlen = int(peek(z, 5)) + 257;
    const int ndist = int((z.bits >> 5) & 31) + 1;
    const int ncode = int((z.bits >> 10) & 15) + 4;
    consume(z, 14);
    if (nlen > kMaxLitLenCodes || ndist > kMaxDistCodes) return kInflateTooManyCodes;

    uint8_t lengths[kMaxLitLenCodes + kMaxDistCodes] = {};
    for (int i = 0; i < ncode; ++i) {
        refill(z);
        if (z.count < 3) return kInflateInputShort;
        lengths[kCodeLenOrder[i]] = uint8_t(peek(z, 3));
        consume(z, 3);
    }
    uint16_t count[16];
    if (code_space_left(lengths, 19, count) != 0) return kInflateBadCodeLengthCode;
    uint32_t codelen_table[kCodeLenTableSize];
    build_table(lengths, 19, kMeanings.codelen, kCodeLenBits, codelen_table);

    // The literal/length and distance lengths form one sequence; repeats may cross over.
    const int total = nlen + ndist;
    for (int i = 0; i < 19; ++i) lengths[i] = 0;
    int index = 0;
    while (index < total) {
        refill(z);
        const uint32_t e = lookup(codelen_table, kCodeLenBits, z.bits);
        if (entry_code_length(e) > z.count) return kInflateInputShort;
        consume(z, entry_code_length(e));
        if (e & kExceptional) return kInflateBadCode;
        const uint32_t symbol = entry_value(e);
        if (symbol < 16) {
            lengths[index++] = uint8_t(symbol);
            continue;
        }
        uint8_t repeated = 0;
        unsigned extra;
        int base;
        if (symbol == 16) {
            if (index == 0) return kInflateRepeatWithoutPrevious;
            repeated = lengths[index - 1];
            extra = 2, base = 3;
        } else if (symbol == 17) {
            extra = 3, base = 3;
        } else {
            extra = 7, base = 11;
        }
        if (extra > z.count) return kInflateInputShort;
        const int times = base + int(peek(z, extra));
        consume(z, extra);
        if (index + times > total) return kInflateRepeatTooLong;
        for (int k = 0; k < times; ++k) lengths[index++] = repeated;
    }

    if (lengths[256] == 0) return kInflateNoEndOfBlock;
    // An incomplete code is accepted only when it is a single one-bit code.
    int left = code_space_left(lengths, nlen, count);
    if (left < 0 || (left > 0 && nlen != count[0] + count[1])) return kInflateBadLiteralLengths;
    left = code_space_left(lengths + nlen, ndist, count);
    if (left < 0 || (left > 0 && ndist != count[0] + count[1])) return kInflateBadDistanceLengths;

    CodeTables tables;
    build_table(lengths, nlen, kMeanings.litlen, kLitLenBits, tables.litlen);
    build_table(lengths + nlen, ndist, kMeanings.dist, kDistBits, tables.dist);
    return decode_codes(z, tables, mostly_short_matches(lengths, nlen));
}

int32_t decode_blocks(Inflater& z) {
    for (;;) {
        refill(z);
        if (z.count < 3) return kInflateInputShort;
        const bool last = (z.bits & 1) != 0;
        const uint32_t type = uint32_t(z.bits >> 1) & 3;
        consume(z, 3);
        int32_t status;
        if (type == 0) {
            status = decode_stored(z);
        } else if (type == 1) {
            const CodeTables& fixed = fixed_tables();
            status = decode_codes(z, fixed, false);
        } else if (type == 2) {
            status = decode_dynamic(z);
        } else {
            status = kInflateBadBlockType;
        }
        if (status != kInflateOk || last) return status;
    }
}

}  // namespace

int32_t inflate_raw(uint8_t* dst, uint32_t* dst_len, const uint8_t* src, uint32_t* src_len) {
    Inflater z{dst, *dst_len, 0, src, src + *src_len, 0, 0};
    if (src == nullptr) z.in = z.in_end = nullptr;
    const int32_t status = decode_blocks(z);
    if (status == kInflateOutputFull || status == kInflateInputShort) return status;
    *dst_len = z.out_pos;
    // Whole bytes still in the bit buffer were not consumed.
    *src_len = uint32_t(z.in - src) - (z.count >> 3);
    return status;
}
