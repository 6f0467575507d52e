// Raw DEFLATE (RFC 1951) decoder: one call per stream, whole input to whole output.
#pragma once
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
};

// Decodes the raw DEFLATE stream src[0..*src_len) into dst[0..*dst_len).
// On 0 or a negative status *dst_len becomes the bytes produced and *src_len the
// bytes consumed; on 1 or 2 both are left as passed. Never reads or writes outside
// the two ranges and never allocates. Bytes of dst beyond the produced count may
// have been written (the match copier works in whole words where there is room).
int32_t inflate_raw(uint8_t* dst, uint32_t* dst_len, const uint8_t* src, uint32_t* src_len);
