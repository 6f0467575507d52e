// Huffman codes for the DEFLATE compressor: optimal code lengths under a length limit, and
// the canonical codes of RFC 1951 for them.
#pragma once
#include <cstdint>
#include <span>

// Code lengths of at most `max_bits` bits for symbols of the given frequencies that minimise
// the sum of frequency times length (package-merge). Symbols of frequency 0 get length 0.
// The code is always complete: with fewer than two symbols in use, the lowest unused ones
// are added to make two codes of one bit, as decoders accept no other incomplete code.
// Needs 2 <= freq.size() <= 2^max_bits, freq.size() <= 288, max_bits <= 15, and
// lengths.size() == freq.size().
void length_limited_code(std::span<const uint32_t> freq, int max_bits, std::span<uint8_t> lengths);

// The canonical code of each symbol (RFC 1951 section 3.2.2), bit-reversed so that it can be
// written least significant bit first; 0 for symbols of length 0.
void reversed_canonical_codes(std::span<const uint8_t> lengths, std::span<uint16_t> codes);
