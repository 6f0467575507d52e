// The DEFLATE decoder's fast loops: far from both ends of input and output there is no need to
// check for room per symbol, one refill of the bit buffer covers several codes, and matches are
// copied in whole words.
#pragma once
#include <cstddef>
#include <cstdint>

#include "slim/inflate_tables.h"

// Where a call stands in its stream.
struct InflateCursor {
    uint8_t* out;
    uint32_t out_cap;
    uint32_t out_pos;
    const uint8_t* in;
    const uint8_t* in_end;
    uint64_t bits;   // valid bits are the low `count`; higher bits may hold a copy of the next input
    unsigned count;
};

// A fast loop runs only with this much room in the output: the longest match and the words a
// copy writes past its end, after the symbols decoded since the room was checked (up to three
// literals, or two symbols of up to 16 bytes each); and in the input: one refill and the word
// loaded for the next.
constexpr uint32_t kSeparateLoopOutputRoom = 258 + 32 + 4;
constexpr uint32_t kUniformLoopOutputRoom = 258 + 32 + 32;
constexpr std::ptrdiff_t kFastInputRoom = 16;
// What a fast loop returns when it stops near an end; anything else is the block's status.
constexpr int32_t kFastLoopEnded = 100;

// How to decode a block's codes, chosen from its code lengths.
struct FastLoopKind {
    bool paired;        // the literal/length table holds whole matches
    bool uniform;       // literals and matches alike, with no branch between them (paired only)
    bool short_first;   // matches of up to 4 bytes are copied before the distance is looked at
};
FastLoopKind choose_fast_loop(bool paired, const uint8_t* litlen_lengths, int nlen, const uint8_t* dist_lengths, int ndist);
inline uint32_t fast_output_room(FastLoopKind kind) { return kind.uniform ? kUniformLoopOutputRoom : kSeparateLoopOutputRoom; }

// Decodes codes of the block until it ends (then its status) or until either buffer gets near
// its end (then kFastLoopEnded, with the cursor where the careful loop goes on).
int32_t decode_fast(InflateCursor& z, const CodeTables& tables, FastLoopKind kind);
