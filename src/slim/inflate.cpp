// Table-driven raw DEFLATE decoder: the block loop, the headers, and the careful loop that
// decodes one symbol at a time with every check near the ends of input and output.
//
// How it works, in short:
// - Bits come from a 64-bit buffer, least significant bit first. A refill tops it up to at
//   least 56 bits, with one unaligned 8-byte load when 8 input bytes remain and byte by byte
//   near the end. `count` is always the exact number of valid bits, so the bytes consumed are
//   known exactly when decoding stops.
// - Each Huffman code becomes a lookup table (inflate_tables.h); where they fit, whole matches
//   share one entry.
// - Far from both ends the fast loops (inflate_fast.h) take over: they check for room once per
//   few symbols and copy matches in whole words. The careful loop here finishes each block.
// - Decoding in pieces (inflate_pieces) uses the same loops. Only the careful paths near the
//   ends of the buffers look at the two hooks: input is topped up there when it runs low,
//   and a full window hands its older bytes on, keeping the 32 KB that matches may reach.
#include "slim/inflate.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "slim/inflate_fast.h"
#include "slim/inflate_tables.h"
#include "slim/le_bytes.h"

namespace {

// The cursor, and when decoding in pieces what the careful paths need to refill the input
// buffer through `pieces->pull` and, with `pieces->push`, to use the output buffer as a window.
struct Inflater : InflateCursor {
    InflatePieces* pieces = nullptr;
    uint8_t* in_buffer = nullptr;
    size_t in_buffer_size = 0;
    uint64_t in_base = 0;    // stream offset of in_buffer[0]
    uint64_t flushed = 0;    // output bytes handed to push
    bool input_ended = false;
};

constexpr uint32_t kWindowKept = 32768;   // the farthest a match reaches back
// Below this much input the careful paths top the buffer up: the fast loop needs as much.
constexpr std::ptrdiff_t kTopUpBelow = kFastInputRoom;

// Moves the unread input (and the bytes still in the bit buffer, which a stored block may
// give back) to the front of the buffer and reads more behind it.
void top_up(Inflater& z) {
    InflatePieces* const p = z.pieces;
    if (p == nullptr || p->pull == nullptr || z.input_ended || z.in_end - z.in >= kTopUpBelow) return;
    const size_t keep_before = std::min<size_t>(8, size_t(z.in - z.in_buffer));
    const uint8_t* const from = z.in - keep_before;
    const size_t kept = size_t(z.in_end - from);
    std::memmove(z.in_buffer, from, kept);
    z.in_base += uint64_t(from - z.in_buffer);
    size_t got = 0;
    while (kept + got < z.in_buffer_size) {
        const size_t n = p->pull(p->pull_context, z.in_buffer + kept + got, z.in_buffer_size - kept - got);
        if (n == 0) {
            z.input_ended = true;
            break;
        }
        got += n;
        if (got >= z.in_buffer_size / 2) break;
    }
    z.in = z.in_buffer + keep_before;
    z.in_end = z.in_buffer + kept + got;
}

// Hands all but the last 32 KB of a window to push. False when push wants no more.
bool flush_window(Inflater& z, bool all) {
    InflatePieces* const p = z.pieces;
    const uint32_t keep = all ? 0 : std::min(z.out_pos, kWindowKept);
    const uint32_t n = z.out_pos - keep;
    if (n > 0 && !p->push(p->push_context, z.out, n)) return false;
    if (keep > 0) std::memmove(z.out, z.out + n, keep);
    z.flushed += n;
    z.out_pos = keep;
    return true;
}

// Tops the bit buffer up to at least 56 bits, or to all that is left of the input.
void refill(Inflater& z) {
    if (z.pieces != nullptr) top_up(z);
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

uint32_t peek(const InflateCursor& z, unsigned n) { return uint32_t(z.bits) & ((1u << n) - 1); }
void consume(InflateCursor& z, unsigned n) {
    z.bits >>= n;
    z.count -= n;
}

// The entry of the next code in the stream, through its subtable if it has one; nothing consumed.
uint32_t lookup(const uint32_t* table, unsigned primary, uint64_t bits) {
    const uint32_t e = table[uint32_t(bits) & ((1u << primary) - 1)];
    return (e & kEntrySubtable) ? subtable_entry(table, primary, e, bits) : e;
}

// Copies a match of `length` bytes from `dist` back; the caller checked both bounds.
void copy_match(InflateCursor& z, uint32_t dist, uint32_t length) {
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

// Decodes a block's codes: in a fast loop while there is room, then one symbol at a time with
// every check.
int32_t decode_codes(Inflater& z, const CodeTables& tables, FastLoopKind kind) {
    const uint32_t* const litlen = tables.litlen;
    const uint32_t* const dist = tables.dist;
    const uint32_t fast_room = fast_output_room(kind);
    for (;;) {
        if (z.pieces != nullptr) {
            top_up(z);
            if (z.pieces->push != nullptr && z.out_cap - z.out_pos < fast_room && !flush_window(z, false))
                return kInflateOutputFull;
        }
        if (z.in_end - z.in >= kFastInputRoom && z.out_cap - z.out_pos >= fast_room) {
            const int32_t status = decode_fast(z, tables, kind);
            if (status != kFastLoopEnded) return status;
            if (z.pieces != nullptr) continue;   // the buffers are seen to first
        }
        refill(z);
        const uint32_t e = lookup(litlen, kLitLenBits, z.bits);
        if (entry_code_length(e) > z.count) return kInflateInputShort;
        if (e & kEntryLiteral) {
            consume(z, entry_code_length(e));
            if (z.out_pos == z.out_cap) return kInflateOutputFull;
            z.out[z.out_pos++] = entry_literal(e);
            continue;
        }
        if ((e & (kEntryExceptional | kEntryLengthOnly)) == kEntryExceptional) {   // end of block, or no code
            consume(z, entry_code_length(e));
            return (e & kEntryEndOfBlock) ? kInflateOk : kInflateBadCode;
        }
        // A whole match, or a length; either way its bits must all be there. A whole match
        // holds a length and a distance that exist, so a stream ending inside it is short.
        if (entry_bits(e) > z.count) return kInflateInputShort;
        uint32_t length, distance;
        if (!(e & kEntryExceptional)) {
            length = entry_match_length(e);
            distance = kDistanceOfSymbol[entry_distance_symbol(e)] + entry_extra_value(e, z.bits);
            consume(z, entry_bits(e));
        } else {
            length = entry_value(e) + entry_extra_value(e, z.bits);
            consume(z, entry_bits(e));
            const uint32_t d = lookup(dist, kDistBits, z.bits);
            if (entry_code_length(d) > z.count) return kInflateInputShort;
            if (d & kEntryExceptional) {
                consume(z, entry_code_length(d));
                return kInflateBadCode;
            }
            if (entry_bits(d) > z.count) return kInflateInputShort;
            distance = entry_value(d) + entry_extra_value(d, z.bits);
            consume(z, entry_bits(d));
        }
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
    top_up(z);
    if (z.in_end - z.in < 4) return kInflateInputShort;
    const uint32_t len = uint32_t(z.in[0]) | uint32_t(z.in[1]) << 8;
    const uint32_t nlen = uint32_t(z.in[2]) | uint32_t(z.in[3]) << 8;
    z.in += 4;
    if (len != (~nlen & 0xFFFF)) return kInflateBadStoredLength;
    if (z.pieces == nullptr) {
        if (uint32_t(z.in_end - z.in) < len) return kInflateInputShort;
        if (z.out_cap - z.out_pos < len) return kInflateOutputFull;
        if (len > 0) std::memcpy(z.out + z.out_pos, z.in, len);
        z.in += len;
        z.out_pos += len;
        return kInflateOk;
    }
    // In pieces: as much at a time as both buffers allow.
    for (uint32_t left = len; left > 0;) {
        if (z.in_end - z.in < kTopUpBelow) top_up(z);
        if (z.in == z.in_end) return kInflateInputShort;
        if (z.out_pos == z.out_cap && (z.pieces->push == nullptr || !flush_window(z, false))) return kInflateOutputFull;
        const uint32_t n = std::min({left, uint32_t(z.in_end - z.in), z.out_cap - z.out_pos});
        std::memcpy(z.out + z.out_pos, z.in, n);
        z.in += n;
        z.out_pos += n;
        left -= n;
    }
    return kInflateOk;
}

// Pairing a block's tables costs about as much as decoding a thousand symbols, which a block
// with less input than this left does not repay.
constexpr std::ptrdiff_t kPairingMinInput = 4096;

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
    if (count_code_lengths(lengths, 19, count) != 0) return kInflateBadCodeLengthCode;
    uint32_t codelen_table[kCodeLenTableSize];
    build_codelen_table(lengths, count, codelen_table);

    // The literal/length and distance lengths form one sequence; repeats may cross over.
    const int total = nlen + ndist;
    for (int i = 0; i < 19; ++i) lengths[i] = 0;
    int index = 0;
    while (index < total) {
        refill(z);
        const uint32_t e = codelen_table[peek(z, kCodeLenBits)];
        if (entry_code_length(e) > z.count) return kInflateInputShort;
        consume(z, entry_code_length(e));
        if (e & kEntryExceptional) return kInflateBadCode;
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
    const uint8_t* const dist_lengths = lengths + nlen;
    int left = count_code_lengths(lengths, nlen, count);
    if (left < 0 || (left > 0 && nlen != count[0] + count[1])) return kInflateBadLiteralLengths;
    uint16_t dist_count[16];
    left = count_code_lengths(dist_lengths, ndist, dist_count);
    if (left < 0 || (left > 0 && ndist != dist_count[0] + dist_count[1])) return kInflateBadDistanceLengths;

    CodeTables tables;
    build_litlen_table(lengths, nlen, count, tables.litlen);
    build_dist_table(dist_lengths, ndist, dist_count, tables.dist);
    const bool paired = z.in_end - z.in >= kPairingMinInput && worth_pairing(lengths, nlen, dist_count);
    if (paired) pair_lengths_with_distances(lengths, nlen, count, tables);
    return decode_codes(z, tables, choose_fast_loop(paired, lengths, nlen, dist_lengths, ndist));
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
            status = decode_codes(z, fixed_code_tables(), FastLoopKind{});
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
    Inflater z;
    static_cast<InflateCursor&>(z) = InflateCursor{dst, *dst_len, 0, src, src + *src_len, 0, 0};
    if (src == nullptr) z.in = z.in_end = nullptr;
    const int32_t status = decode_blocks(z);
    if (status == kInflateOutputFull || status == kInflateInputShort) return status;
    *dst_len = z.out_pos;
    // Whole bytes still in the bit buffer were not consumed.
    *src_len = uint32_t(z.in - src) - (z.count >> 3);
    return status;
}

int32_t inflate_pieces(InflatePieces& p) {
    p.produced = p.consumed = 0;
    constexpr size_t kInputBuffer = size_t(256) << 10;
    if (p.out_capacity > 0xFFFFFFFFu || (p.push != nullptr && p.out_capacity < 2 * kWindowKept)) return kInflateOutputFull;
    std::unique_ptr<uint8_t[]> input(new (std::nothrow) uint8_t[kInputBuffer]);
    if (!input) return kInflateOutOfMemory;
    Inflater z;
    static_cast<InflateCursor&>(z) = InflateCursor{p.out, uint32_t(p.out_capacity), 0, input.get(), input.get(), 0, 0};
    z.pieces = &p;
    z.in_buffer = input.get();
    z.in_buffer_size = kInputBuffer;
    int32_t status = decode_blocks(z);
    if (status == kInflateOk && p.push != nullptr && !flush_window(z, true)) status = kInflateOutputFull;
    p.produced = z.flushed + z.out_pos;
    p.consumed = z.in_base + uint64_t(z.in - z.in_buffer) - (z.count >> 3);
    return status;
}
