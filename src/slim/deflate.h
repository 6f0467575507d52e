// Raw DEFLATE (RFC 1951) compressor: one call per stream, whole input to whole output.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Levels 1 (fastest) to 9 (smallest); 0 only stores.
constexpr int kDeflateDefaultLevel = 6;

// The largest input one stream takes: the most a ZIP entry without 64-bit sizes holds, less
// a little room for the match finder's positions.
constexpr size_t kDeflateMaxInput = 0xFFFF0000u;

struct DeflateResult {
    bool ok = false;
    bool output_full = false;   // the stream did not fit in the room given (nothing else went wrong)
    size_t size = 0;            // bytes of the stream written to the output
    std::u16string error;       // why not, when !ok
};

// The most bytes a stream of `input_size` input bytes can take, at any level: room of this
// size never runs out. A little more than the input (stored blocks and their headers).
size_t deflate_raw_bound(size_t input_size);

// Compresses all of `input` into `output` as one stream. When the stream would not fit, stops
// as soon as that is clear with output_full set, so room of input.size() - 1 bytes tells
// cheaply whether deflating pays at all. Besides the output it needs at most about 550 KB of
// working memory, whatever the input size. Calls on several threads at once are safe.
DeflateResult deflate_raw_into(std::span<const uint8_t> input, std::span<uint8_t> output,
                               int level = kDeflateDefaultLevel);

// The same for one part of a longer stream. A part that is not the last ends on a byte
// boundary without ending the stream, so parts compressed apart (side by side, say) make one
// stream by plain concatenation. Matches never reach into an earlier part.
DeflateResult deflate_raw_part_into(std::span<const uint8_t> input, std::span<uint8_t> output, bool last_part,
                                    int level = kDeflateDefaultLevel);

// The whole stream in a vector of its own; empty on failure (out of memory, a level outside
// 0-9, input over kDeflateMaxInput). An empty input gives a stream of 2 bytes.
std::vector<uint8_t> deflate_raw(std::span<const uint8_t> input, int level = kDeflateDefaultLevel);
