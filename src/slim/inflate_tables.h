// The DEFLATE decoder's lookup tables: what an entry says, and how a block's tables are built
// from its code lengths.
//
// Each Huffman code becomes a table indexed by the next `primary` stream bits. Codes longer than
// that go on in a second-level table hanging off the primary entry. An entry says what its code
// means (literal, length, end of block, ...), its value, and how many bits the code and its
// extra bits take together, so that one shift consumes both.
//
// Bit patterns that match no code get an entry of length 15, the longest code: -10 is reported
// only once 15 bits are there, so a stream whose input ends first gives 2 (input short), whatever
// the bits that are there would have meant.
//
// Where a length code, its extra bits and the distance code after them fit in the primary bits
// together, the literal/length entry can hold the whole match (the tables are then "paired"):
// the distance comes from the same lookup, and decoding a match waits for one load, not two.
#pragma once
#include <array>
#include <cstdint>

#include "slim/deflate_format.h"

// Entry layout:
//   bits 0-5    stream bits the entry takes: code length plus the extra bits it covers (x86
//               shifts use only these low bits, so the bit buffer is shifted by a whole entry)
//   bits 8-11   where the entry's extra bits start: its code length; for a whole match, the
//               bits before the distance's extra bits; for a subtable pointer, its index bits
//   bit 12      exceptional: a subtable pointer, end of block, a length alone, or no code
//   bit 13      subtable pointer
//   bit 14      end of block
//   bit 15      a length alone: its distance code follows in the stream
//   bits 16-30  value. Literal: the byte (bits 16-23) and distance symbol 30 (bits 25-29), whose
//               distance is 0. Whole match: the length (bits 16-24) and the distance symbol (bits
//               25-29). Length alone: its base length. Distance: its base distance. Code-length
//               code: the symbol. Subtable pointer: where the subtable starts.
//   bit 31      literal (tested with one sign check)
// Entries in a subtable carry the full code length, so they decode exactly like primary ones.
constexpr uint32_t kEntryBitsMask = 63;
constexpr uint32_t kEntryExceptional = 1u << 12;
constexpr uint32_t kEntrySubtable = 1u << 13;
constexpr uint32_t kEntryEndOfBlock = 1u << 14;
constexpr uint32_t kEntryLengthOnly = 1u << 15;
constexpr uint32_t kEntryLiteral = 1u << 31;

inline uint32_t entry_bits(uint32_t e) { return e & kEntryBitsMask; }
inline uint32_t entry_code_length(uint32_t e) { return (e >> 8) & 15; }
inline uint32_t entry_value(uint32_t e) { return (e >> 16) & 0x7FFF; }
inline uint8_t entry_literal(uint32_t e) { return uint8_t(e >> 16); }
inline uint32_t entry_match_length(uint32_t e) { return (e >> 16) & 0x1FF; }
inline uint32_t entry_distance_symbol(uint32_t e) { return (e >> 25) & 31; }
// The value of the entry's extra bits, from the bit buffer as it was before the entry was consumed.
inline uint32_t entry_extra_value(uint32_t e, uint64_t bits) {
    return (uint32_t(bits) & ((1u << entry_bits(e)) - 1)) >> entry_code_length(e);
}

// The entry of a code longer than the primary bits, from the subtable `pointer` leads to.
inline uint32_t subtable_entry(const uint32_t* table, unsigned primary, uint32_t pointer, uint64_t bits) {
    return table[entry_value(pointer) + (uint32_t(bits >> primary) & ((1u << entry_code_length(pointer)) - 1))];
}

// Base distances by symbol, for whole matches; symbol 30 is a literal's.
constexpr uint32_t kLiteralDistanceSymbol = 30;
constexpr std::array<uint32_t, 32> kDistanceOfSymbol = [] {
    std::array<uint32_t, 32> t{};
    for (int s = 0; s < 30; ++s) t[s] = kDistBase[s];
    return t;
}();

constexpr int kMaxCodeBits = 15;
constexpr int kMaxLitLenCodes = 286;
constexpr int kMaxDistCodes = 30;

constexpr unsigned kLitLenBits = 11;
constexpr unsigned kDistBits = 8;
constexpr unsigned kCodeLenBits = 7;   // code-length codes are at most 7 bits: no subtables
// Room for the primary table plus one second-level table (sized for the longest code) per symbol
// that is longer than the primary bits: a loose but simple bound.
constexpr int kLitLenTableSize = (1 << kLitLenBits) + 288 * (1 << (kMaxCodeBits - kLitLenBits));
constexpr int kDistTableSize = (1 << kDistBits) + kMaxDistCodes * (1 << (kMaxCodeBits - kDistBits));
constexpr int kCodeLenTableSize = 1 << kCodeLenBits;

// Both tables of a block in one record: the fast loops then reach both from one register.
struct CodeTables {
    uint32_t litlen[kLitLenTableSize];
    uint32_t dist[kDistTableSize];
};

// Counts the lengths of each size into count[0..15] and returns the codes still free after
// assigning them: negative when over-subscribed, 0 when complete, positive when incomplete. A
// code with no lengths at all counts as complete.
int count_code_lengths(const uint8_t* lengths, int n, uint16_t count[16]);

// Fills a table for the canonical code of `lengths`, with `count` from count_code_lengths. Only
// for codes that passed the checks (never over-subscribed), so the subtables fit the bounds above.
void build_codelen_table(const uint8_t lengths[19], const uint16_t count[16], uint32_t table[kCodeLenTableSize]);
void build_litlen_table(const uint8_t* lengths, int n, const uint16_t count[16], uint32_t table[kLitLenTableSize]);
void build_dist_table(const uint8_t* lengths, int n, const uint16_t count[16], uint32_t table[kDistTableSize]);

// Whether to pair a block's tables: when 7/8 of its matches or more (as its code lengths predict
// them) fit one entry. With fewer, the branch between whole matches and lengths alone is guessed
// wrong too often to pay. `dist_count` counts the distance code lengths.
bool worth_pairing(const uint8_t* litlen_lengths, int nlen, const uint16_t dist_count[16]);

// Puts whole matches into the primary literal/length entries where they fit; both tables are
// built already.
void pair_lengths_with_distances(const uint8_t* litlen_lengths, int nlen, const uint16_t litlen_count[16],
                                 CodeTables& tables);

// The tables of the fixed code, built on first use (safe from any thread). Not paired: with
// 7-bit length and 5-bit distance codes no match fits the primary bits.
const CodeTables& fixed_code_tables();
