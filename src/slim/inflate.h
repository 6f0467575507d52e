// Raw DEFLATE (RFC 1951) decoder: one call per stream, whole input to whole output, or in
// pieces through a small window.
#pragma once
#include <cstddef>
#include <cstdint>

// Results of inflate_raw.
enum InflateStatus : int32_t {
    kInflateOk = 0,               // the final block was decoded completely
    kInflateOutputFull = 1,       // output capacity exhausted before the stream ended
    kInflateInputShort = 2,       // input exhausted before the stream ended
    kInflateBadBlockType = -1,    // block type 3
    kInflateBadStoredLength = -2, // LEN does not match NLEN
    kInflateTooManyCodes = -3,    // more than 286 literal/length or 30 distance codes
    kInflateBadCodeLengthCode = -4,
    kInflateRepeatWithoutPrevious = -5,
    kInflateRepeatTooLong = -6,
    kInflateBadLiteralLengths = -7,
    kInflateBadDistanceLengths = -8,
    kInflateNoEndOfBlock = -9,
    kInflateBadCode = -10,        // no symbol for the bits, or length symbol 286/287
    kInflateDistanceTooFar = -11, // back-reference before the start of the output
    kInflateOutOfMemory = -12,    // inflate_pieces only: no input buffer to be had
};

// Decodes the raw DEFLATE stream src[0..*src_len) into dst[0..*dst_len).
// On 0 or a negative status *dst_len becomes the bytes produced and *src_len the
// bytes consumed; on 1 or 2 both are left as passed. Never reads or writes outside
// the two ranges and never allocates. Bytes of dst beyond the produced count may
// have been written (the match copier works in whole words where there is room).
int32_t inflate_raw(uint8_t* dst, uint32_t* dst_len, const uint8_t* src, uint32_t* src_len);

// Decoding in pieces, with memory that does not grow with the stream. The compressed bytes
// are pulled as they are needed. The decoded bytes either fill `out` (the whole entry; a
// stream that produces more gives kInflateOutputFull), or, with `push` set, pass through
// `out` as a window of at least 64 KB: whenever it is full, all but its last 32 KB go to
// push, and the rest when the stream ends. Push returning false stops decoding with
// kInflateOutputFull (a stream longer than wanted). Statuses are those of inflate_raw, except
// that where output and input both run short either 1 or 2 may come first.
struct InflatePieces {
    // Fills up to `room` bytes at `to`; 0 when the input has ended (or cannot be read).
    size_t (*pull)(void* context, uint8_t* to, size_t room) = nullptr;
    void* pull_context = nullptr;
    bool (*push)(void* context, const uint8_t* from, size_t n) = nullptr;
    void* push_context = nullptr;
    uint8_t* out = nullptr;
    size_t out_capacity = 0;
    // Set on return: decoded bytes (in `out` and handed to push) and compressed bytes used.
    uint64_t produced = 0;
    uint64_t consumed = 0;
};
int32_t inflate_pieces(InflatePieces& pieces);
