// One DEFLATE stream of a large input, compressed in parts side by side on a few threads and
// handed out in order as each part is done, so that the stream never has to be held whole.
// A part whose samples do not shrink by 1 % goes in stored blocks without being searched.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "slim/deflate.h"

constexpr size_t kDeflatePartSize = size_t(1) << 20;

struct DeflatePartsResult {
    bool ok = false;
    bool write_failed = false;   // `write` said no; nothing else went wrong
    uint64_t size = 0;           // bytes of the stream handed to write
};

// Whether deflating the input in parts could pay: false when every part is one that would go
// in stored blocks (the stream would then be larger than the input), leaving aside a last part
// too small to be sampled. Cheap: a few samples of each part, on up to `threads` threads.
bool deflate_in_parts_pays(std::span<const uint8_t> input, unsigned threads, int level = kDeflateDefaultLevel);

// `write` gets the stream in order, one part at a time; false from it stops everything. At
// most `threads` parts are compressed at once (1: all on the calling thread), and at most two
// more wait to be written: the memory taken is a few parts' worth, whatever the input.
DeflatePartsResult deflate_in_parts(std::span<const uint8_t> input,
                                    const std::function<bool(std::span<const uint8_t>)>& write,
                                    unsigned threads, int level = kDeflateDefaultLevel);
