// Two fast loops, for two kinds of block:
// - The separate loop tells literals and matches apart with a branch and takes up to four
//   literals per refill. It suits blocks of long literal runs, where that branch is easy to
//   guess, and matches at short distances.
// - The uniform loop decodes a literal as a match of length 1 from a word of zeros with the byte
//   added, so that literals and matches take one path with no branch between them. It needs
//   paired tables and matches that reach far enough for one 16-byte copy; it suits blocks where
//   literals and matches mix, whose literal-or-match branch no processor guesses well.
// Both keep their state in locals, so that stores to the output (a uint8_t pointer, which may
// alias anything) do not force it back to memory.
#include "slim/inflate_fast.h"

#include <cstring>

#include "slim/inflate.h"
#include "slim/le_bytes.h"

namespace {

// Forced inline so that each caller below compiles it for its own instruction set.
#if defined(__GNUC__) || defined(__clang__)
#define TOVRIN_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define TOVRIN_ALWAYS_INLINE inline
#endif

// Keeps a value's computation where it stands in the code: the compiler may not move it past
// later branches into the one path that uses it.
#if defined(__GNUC__) || defined(__clang__)
template <typename T>
TOVRIN_ALWAYS_INLINE void keep_in_order(T& value) {
    asm volatile("" : "+r"(value));
}
#else
template <typename T>
inline void keep_in_order(T&) {}
#endif

constexpr uint32_t kLitLenMask = (1u << kLitLenBits) - 1;
constexpr uint32_t kDistMask = (1u << kDistBits) - 1;

// The bit buffer of a fast loop lives in locals of the loop: `bits`, `count`, and `word`, the
// input word the next refill adds, loaded as soon as `in` is known so that a refill only shifts
// and merges. Only the low 6 bits of `count` are the bit count: whole entries are subtracted
// from it (their low bits are what they take), which saves masking on every symbol.

// Tops the buffer up to at least 56 bits. All 64 then hold stream bits (those above the count
// are read again by the next refill), so after up to 48 bits are consumed the low 16 are real
// and the next code can be looked up before the refill lands. A refill moves `in` at most 7
// bytes past the input limit of the fast loops, so the next word is inside the input.
TOVRIN_ALWAYS_INLINE void refill_bits(uint64_t& bits, uint32_t& count, const uint8_t*& in, uint64_t& word) {
    const uint32_t c = count & kEntryBitsMask;
    bits |= word << c;
    in += (63 - c) >> 3;
    count = c | 56;
    word = load_le64(in);
    keep_in_order(word);
}

TOVRIN_ALWAYS_INLINE void consume_bits(uint64_t& bits, uint32_t& count, uint32_t entry) {
    bits >>= entry & kEntryBitsMask;
    count -= entry;
}

// Decodes the distance that follows a length alone from its primary entry `d`; false for a
// distance code that does not exist.
TOVRIN_ALWAYS_INLINE bool decode_distance(uint64_t& bits, uint32_t& count, const uint32_t* dist, uint32_t d, uint32_t& distance) {
    if (d & kEntrySubtable) d = subtable_entry(dist, kDistBits, d, bits);
    const uint64_t saved = bits;
    consume_bits(bits, count, d);
    if (d & kEntryExceptional) return false;
    distance = entry_value(d) + entry_extra_value(d, saved);
    return true;
}

// Matches with a period (distance) below 8, by period: the low bytes that hold one period, the
// factor that copies them across a word, and the largest multiple of the period in a word.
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

// A match of up to 4 bytes, byte by byte and in order, so that it is right for any distance,
// even one below the length.
TOVRIN_ALWAYS_INLINE void copy_four_bytes(uint8_t* out, const uint8_t* from) {
    out[0] = from[0];
    out[1] = from[1];
    out[2] = from[2];
    out[3] = from[3];
}

// Copies a match in a fast loop, which leaves room for writing past its end. `kShortFirst`:
// matches of up to 4 bytes are told apart before the distance decides the copy, which pays
// where nearly all matches are that short and their distances mixed.
template <bool kShortFirst>
TOVRIN_ALWAYS_INLINE void copy_match_fast(uint8_t* out, const uint8_t* from, uint32_t length, uint32_t distance) {
    uint8_t* const end = out + length;
    if (kShortFirst && ((length <= 4) & (distance >= 4))) {
        std::memcpy(out, from, 4);   // from 4 bytes back or more: bytes already written
    } else if (distance >= 32) {
        // 16 bytes at a time; each load reads only bytes already written. Most matches are 32
        // bytes or shorter: those take no loop branch at all.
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
        // Short periods: reloading bytes just stored would overlap those stores partly, which
        // stalls store forwarding. Two words read once (the period's start and its end,
        // overlapping) are stored again for each period.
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
        // Period below 8: one word holds the pattern from the match start on, and storing it
        // every `step` bytes (a multiple of the period) repeats it with no loads.
        const uint64_t pattern = (load_le64(from) & kPatternMask[distance]) * kPatternSpread[distance];
        const uint32_t step = kPatternStep[distance];
        do {
            store_le64(out, pattern);
            out += step;
        } while (out < end);
    }
}

template <bool kShortFirst, bool kPaired>
TOVRIN_ALWAYS_INLINE int32_t decode_separate(InflateCursor& z, const CodeTables& tables) {
    const uint32_t* const litlen = tables.litlen;
    const uint32_t* const dist = tables.dist;
    uint8_t* const out_begin = z.out;
    uint8_t* out = z.out + z.out_pos;
    uint8_t* const out_limit = z.out + (z.out_cap - kSeparateLoopOutputRoom);
    const uint8_t* in = z.in;
    const uint8_t* const in_limit = z.in_end - kFastInputRoom;
    if (out > out_limit || in > in_limit) return kFastLoopEnded;
    uint64_t bits = z.bits;
    uint32_t count = z.count;
    uint64_t word = load_le64(in);
    auto refill = [&] { refill_bits(bits, count, in, word); };
    auto consume = [&](uint32_t entry) { consume_bits(bits, count, entry); };
    refill();
    int32_t status = kFastLoopEnded;
    // The next literal/length entry is looked up as early as possible (before the previous match
    // is copied) so that the table load overlaps the copy.
    uint32_t e = litlen[bits & kLitLenMask];
    // Whether a symbol is a literal or a length is the branch the processor guesses worst. The
    // bits after a symbol are the next literal's if it is one and the distance code's if it is a
    // length, so both table entries are loaded before that branch: when the guess was wrong, the
    // distance entry is on its way already. `look_ahead` keeps the load ahead of the branch.
    uint32_t d;
    auto look_ahead = [&] {
        d = dist[(bits >> (e & kEntryBitsMask)) & kDistMask];
        keep_in_order(d);
    };
    for (;;) {
        if (e & kEntrySubtable) e = subtable_entry(litlen, kLitLenBits, e, bits);
        look_ahead();
        if (e & kEntryLiteral) {
            consume(e);
            *out++ = entry_literal(e);
            // Up to three more literals need no refill: the first took at most 15 bits and those
            // found in the primary table take at most kLitLenBits, 48 of the 64. The output room
            // covers the four bytes.
            e = litlen[bits & kLitLenMask];
            look_ahead();
            if (e & kEntryLiteral) {
                consume(e);
                *out++ = entry_literal(e);
                e = litlen[bits & kLitLenMask];
                look_ahead();
                if (e & kEntryLiteral) {
                    consume(e);
                    *out++ = entry_literal(e);
                    e = litlen[bits & kLitLenMask];
                    look_ahead();
                    if (e & kEntryLiteral) {
                        consume(e);
                        *out++ = entry_literal(e);
                        if (out > out_limit || in > in_limit) break;
                        e = litlen[bits & kLitLenMask];
                        refill();
                        continue;
                    }
                }
            }
            // A length (or end of block) after one to three literals, its distance entry loaded
            // already. The output room covers those literals and the longest match, whose own
            // check follows it. A subtable pointer goes round again to be resolved.
            if (in > in_limit) break;
            refill();
            if (e & kEntrySubtable) {
                if (out > out_limit) break;
                continue;
            }
        }
        uint64_t saved = bits;
        consume(e);
        uint32_t length, distance;
        if (kPaired && !(e & kEntryExceptional)) {   // a whole match
            length = entry_match_length(e);
            distance = kDistanceOfSymbol[entry_distance_symbol(e)] + entry_extra_value(e, saved);
        } else {
            if (!(e & kEntryLengthOnly)) {   // end of block, or a code that does not exist
                status = (e & kEntryEndOfBlock) ? kInflateOk : kInflateBadCode;
                break;
            }
            length = entry_value(e) + entry_extra_value(e, saved);
            if (!decode_distance(bits, count, dist, d, distance)) {
                status = kInflateBadCode;
                break;
            }
        }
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
        refill();
        copy_match_fast<kShortFirst>(out, from, length, distance);
        out = end;
    }
    z.out_pos = uint32_t(out - out_begin);
    z.in = in;
    z.bits = bits;
    z.count = count & kEntryBitsMask;
    return status;
}

// Where a literal's copy reads from: zeros, to which its byte is added.
alignas(16) constexpr uint8_t kZeroBytes[16] = {};

TOVRIN_ALWAYS_INLINE int32_t decode_uniform(InflateCursor& z, const CodeTables& tables) {
    const uint32_t* const litlen = tables.litlen;
    const uint32_t* const dist = tables.dist;
    uint8_t* const out_begin = z.out;
    uint8_t* out = z.out + z.out_pos;
    uint8_t* const out_limit = z.out + (z.out_cap - kUniformLoopOutputRoom);
    const uint8_t* in = z.in;
    const uint8_t* const in_limit = z.in_end - kFastInputRoom;
    if (out > out_limit || in > in_limit) return kFastLoopEnded;
    uint64_t bits = z.bits;
    uint32_t count = z.count;
    uint64_t word = load_le64(in);
    auto refill = [&] { refill_bits(bits, count, in, word); };
    auto consume = [&](uint32_t entry) { consume_bits(bits, count, entry); };
    refill();
    int32_t status = kFastLoopEnded;
    uint32_t length = 0, distance = 0;
    // A literal, or a whole match of up to 16 bytes from at least 16 back, in one 16-byte copy
    // that reads only bytes already written. A literal gets distance 0 from its entry; its
    // length is 1 and its byte is added to a word of zeros, all with masks rather than branches.
    // False, with the match's length and distance, when it needs the general copy or reaches
    // before the output.
    auto literal_or_short_match = [&](uint32_t e) {
        const uint64_t saved = bits;
        consume(e);
        const uint32_t literal = e >> 31;
        const uint32_t literal_mask = 0u - literal;
        length = (entry_match_length(e) & ~literal_mask) | literal;
        distance = kDistanceOfSymbol[entry_distance_symbol(e)] + entry_extra_value(e, saved);
        if (((distance | literal << 4) < 16) | (length > 16) | (distance > uint32_t(out - out_begin))) return false;
        const uintptr_t match_from = uintptr_t(out) - distance;
        const uintptr_t from = match_from ^ ((match_from ^ uintptr_t(kZeroBytes)) & (uintptr_t(0) - literal));
        const uint8_t* const p = reinterpret_cast<const uint8_t*>(from);
        const uint64_t low = load_le64(p) | (entry_literal(e) & literal_mask);
        const uint64_t high = load_le64(p + 8);
        store_le64(out, low);
        store_le64(out + 8, high);
        out += length;
        return true;
    };
    for (;;) {
        // Two symbols per refill: each takes at most 24 bits.
        if (out > out_limit || in > in_limit) break;
        uint32_t e = litlen[bits & kLitLenMask];
        if (e & kEntryExceptional) goto exceptional;
        if (!literal_or_short_match(e)) goto long_match;
        e = litlen[bits & kLitLenMask];
        if (e & kEntryExceptional) goto exceptional;
        if (!literal_or_short_match(e)) goto long_match;
        refill();
        continue;

    exceptional:
        // A subtable pointer, a length alone, or the end of the block.
        refill();
        if (e & kEntrySubtable) {
            e = subtable_entry(litlen, kLitLenBits, e, bits);
            if (e & kEntryLiteral) {   // a literal of more than kLitLenBits bits
                consume(e);
                *out++ = entry_literal(e);
                // The next two symbols need a full buffer.
                if (in > in_limit) break;
                refill();
                continue;
            }
        }
        {
            const uint64_t saved = bits;
            consume(e);
            if (!(e & kEntryLengthOnly)) {
                status = (e & kEntryEndOfBlock) ? kInflateOk : kInflateBadCode;
                break;
            }
            length = entry_value(e) + entry_extra_value(e, saved);
            if (!decode_distance(bits, count, dist, dist[bits & kDistMask], distance)) {
                status = kInflateBadCode;
                break;
            }
        }
    long_match:
        if (distance > uint32_t(out - out_begin)) {
            status = kInflateDistanceTooFar;
            break;
        }
        // The output room covers the two symbols before the check and the longest match.
        copy_match_fast<false>(out, out - distance, length, distance);
        out += length;
        if (in > in_limit) break;
        refill();
    }
    z.out_pos = uint32_t(out - out_begin);
    z.in = in;
    z.bits = bits;
    z.count = count & kEntryBitsMask;
    return status;
}

using DecodeFast = int32_t (*)(InflateCursor&, const CodeTables&);

template <bool kShortFirst, bool kPaired>
int32_t decode_separate_portable(InflateCursor& z, const CodeTables& tables) {
    return decode_separate<kShortFirst, kPaired>(z, tables);
}
int32_t decode_uniform_portable(InflateCursor& z, const CodeTables& tables) { return decode_uniform(z, tables); }

constexpr DecodeFast kPortableLoops[2][2] = {
    {decode_separate_portable<false, false>, decode_separate_portable<false, true>},
    {decode_separate_portable<true, false>, decode_separate_portable<true, true>},
};

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// With BMI2 variable shifts and masks take any register and need no setup (shrx, shlx, bzhi),
// which matters in loops that shift by table values on every symbol.
#define TOVRIN_BMI2 __attribute__((target("bmi,bmi2")))
template <bool kShortFirst, bool kPaired>
TOVRIN_BMI2 int32_t decode_separate_bmi2(InflateCursor& z, const CodeTables& tables) {
    return decode_separate<kShortFirst, kPaired>(z, tables);
}
TOVRIN_BMI2 int32_t decode_uniform_bmi2(InflateCursor& z, const CodeTables& tables) { return decode_uniform(z, tables); }

constexpr DecodeFast kBmi2Loops[2][2] = {
    {decode_separate_bmi2<false, false>, decode_separate_bmi2<false, true>},
    {decode_separate_bmi2<true, false>, decode_separate_bmi2<true, true>},
};

DecodeFast pick_loop(FastLoopKind kind) {
    static const bool bmi2 = __builtin_cpu_supports("bmi2");
    if (kind.uniform) return bmi2 ? decode_uniform_bmi2 : decode_uniform_portable;
    return (bmi2 ? kBmi2Loops : kPortableLoops)[kind.short_first][kind.paired];
}
#else
DecodeFast pick_loop(FastLoopKind kind) {
    if (kind.uniform) return decode_uniform_portable;
    return kPortableLoops[kind.short_first][kind.paired];
}
#endif

// The share of the symbols of a code (a code of n bits stands for about 2^-n of them) that
// lie in [first, last], in units of 2^-15 of the code space of [0, n).
struct CodeShare {
    uint32_t part = 0, all = 0;
};
CodeShare share_of(const uint8_t* lengths, int n, int first, int last) {
    CodeShare share;
    for (int s = 0; s < n; ++s) {
        const uint32_t weight = lengths[s] == 0 ? 0 : 1u << (kMaxCodeBits - lengths[s]);
        share.all += weight;
        if (s >= first && s <= last) share.part += weight;
    }
    return share;
}

}  // namespace

FastLoopKind choose_fast_loop(bool paired, const uint8_t* litlen_lengths, int nlen, const uint8_t* dist_lengths, int ndist) {
    FastLoopKind kind{};
    kind.paired = paired;
    // Matches of 3 or 4 bytes (length symbols 257 and 258) nearly all of them.
    const CodeShare short_matches = share_of(litlen_lengths + 257, nlen - 257, 0, 1);
    kind.short_first = short_matches.part >= short_matches.all - short_matches.all / 8;
    // The uniform loop where distances up to 32 (symbols 0-9) are rare; matches of 3 or 4 bytes
    // at mixed distances are quicker with their own copy.
    const CodeShare near = share_of(dist_lengths, ndist, 0, 9);
    kind.uniform = paired && !kind.short_first && near.part <= near.all / 16;
    return kind;
}

int32_t decode_fast(InflateCursor& z, const CodeTables& tables, FastLoopKind kind) {
    return pick_loop(kind)(z, tables);
}
