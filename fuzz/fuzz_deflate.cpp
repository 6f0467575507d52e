// deflate_raw round trip: the first byte picks the level, the room and the length, the rest is
// the input. Our inflate_raw must give the input back exactly, from a stream within the bound,
// also when the input is compressed in two parts joined into one stream.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "slim/deflate.h"
#include "slim/inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int level = data[0] % 10;
    const bool tight_room = data[0] / 10 % 2 != 0;   // one byte less than the input: deflating must pay
    const bool long_input = data[0] / 20 == 7;   // one run in about thirteen: they take longer
    // Exact-size buffers so ASan sees any read or write past either end.
    std::vector<uint8_t> input(data + 1, data + size);
    if (long_input && !input.empty()) {
        // Copies of the input, each changed a little, to past a block's worth of items and the
        // window, which short inputs never reach.
        const size_t part = input.size();
        for (uint8_t k = 1; input.size() < 70000; ++k)
            for (size_t i = 0; i < part; ++i) input.push_back(uint8_t(input[i] + (i % 7 == 0 ? k : 0)));
        input.shrink_to_fit();
    }
    std::vector<uint8_t> stream(tight_room ? (input.empty() ? 0 : input.size() - 1) : deflate_raw_bound(input.size()));
    const DeflateResult r = deflate_raw_into(input, stream, level);
    if (!r.ok) {
        if (!tight_room || !r.output_full) std::abort();   // only too little room may stop it
        return 0;
    }
    if (r.size > stream.size() || r.size > deflate_raw_bound(input.size())) std::abort();
    std::vector<uint8_t> back(input.size());
    uint32_t out_len = uint32_t(back.size()), in_len = uint32_t(r.size);
    if (inflate_raw(back.data(), &out_len, stream.data(), &in_len) != kInflateOk) std::abort();
    if (out_len != input.size() || in_len != r.size) std::abort();
    if (!input.empty() && std::memcmp(back.data(), input.data(), input.size()) != 0) std::abort();

    const size_t split = input.empty() ? 0 : size_t(data[0]) * 7919 % (input.size() + 1);
    std::vector<uint8_t> joined(deflate_raw_bound(split) + deflate_raw_bound(input.size() - split));
    const DeflateResult first = deflate_raw_part_into({input.data(), split}, joined, false, level);
    if (!first.ok) std::abort();
    const DeflateResult second = deflate_raw_part_into({input.data() + split, input.size() - split},
                                                       {joined.data() + first.size, joined.size() - first.size}, true, level);
    if (!second.ok) std::abort();
    out_len = uint32_t(back.size());
    in_len = uint32_t(first.size + second.size);
    if (inflate_raw(back.data(), &out_len, joined.data(), &in_len) != kInflateOk) std::abort();
    if (out_len != input.size() || in_len != first.size + second.size) std::abort();
    if (!input.empty() && std::memcmp(back.data(), input.data(), input.size()) != 0) std::abort();
    return 0;
}
