// inflate_raw on arbitrary bytes: the first two bytes pick the output capacity.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "slim/inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t capacity = uint32_t(data[0] | data[1] << 8) * 4;
    std::vector<uint8_t> out(capacity);
    // Exact-size copies so ASan sees any read or write past either end.
    std::vector<uint8_t> in(data + 2, data + size);
    uint32_t out_len = capacity, in_len = uint32_t(in.size());
    const int32_t st = inflate_raw(out.data(), &out_len, in.data(), &in_len);
    if (st <= 0 && (out_len > capacity || in_len > in.size())) std::abort();
    if (st > 0 && (out_len != capacity || in_len != in.size())) std::abort();
    return 0;
}
