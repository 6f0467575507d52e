// inflate_raw on arbitrary bytes: the first two bytes pick the output capacity. Decoding the
// same bytes in pieces, pulled a few bytes at a time, must give the same verdict and bytes,
// whole and through a window.
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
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

    struct Feed {
        const std::vector<uint8_t>* in;
        size_t at = 0;
        size_t step;
        std::vector<uint8_t> pushed;
        size_t limit;
    } feed{&in, 0, 1 + size_t(data[0] % 7), {}, capacity};
    InflatePieces p;
    p.pull_context = p.push_context = &feed;
    p.pull = [](void* c, uint8_t* to, size_t room) -> size_t {
        Feed& f = *static_cast<Feed*>(c);
        const size_t n = std::min({room, f.in->size() - f.at, f.step});
        if (n > 0) std::memcpy(to, f.in->data() + f.at, n);
        f.at += n;
        return n;
    };
    std::vector<uint8_t> whole(capacity);
    p.out = whole.data();
    p.out_capacity = capacity;
    const int32_t whole_st = inflate_pieces(p);
    // Where both output and input run short, which one is found first may differ: the pieces
    // do not know how much input is still to come.
    if (st <= 0 ? whole_st != st : whole_st <= 0) std::abort();
    if (st <= 0 && (p.produced != out_len || (out_len > 0 && std::memcmp(whole.data(), out.data(), out_len) != 0))) std::abort();

    feed.at = 0;
    std::vector<uint8_t> window(64 << 10);
    InflatePieces w = p;
    w.out = window.data();
    w.out_capacity = window.size();
    w.push = [](void* c, const uint8_t* from, size_t n) {
        Feed& f = *static_cast<Feed*>(c);
        if (f.pushed.size() + n > f.limit) return false;
        f.pushed.insert(f.pushed.end(), from, from + n);
        return true;
    };
    const int32_t window_st = inflate_pieces(w);
    if (st == kInflateOk && (window_st != kInflateOk || feed.pushed != std::vector<uint8_t>(out.begin(), out.begin() + out_len)))
        std::abort();
    if (st < 0 && window_st != st) std::abort();
    return 0;
}
