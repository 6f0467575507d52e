// Length-limited Huffman codes by package-merge (the coin collector's solution).
//
// Think of each used symbol as a coin of each denomination 2^-1 ... 2^-max_bits, worth its
// frequency. The cheapest set of coins whose denominations add up to (used - 1) gives the
// optimal lengths: a symbol's code length is the number of its coins in the set. Level 0
// below holds the smallest coins (the symbols, lightest first); each higher level merges the
// symbols with the pairs ("packages") of the level below. The set is the first 2 * used - 2
// items of the top level, and of each level it takes a prefix (twice as many items as it took
// packages from the level above), whose symbols are the lightest ones. So all that needs to be
// kept of each level is which of its items are symbols.
#include "slim/deflate_codes.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr int kMaxSymbols = 288;
constexpr int kMaxBits = 15;

uint16_t reverse_bits(uint32_t code, int length) {
    uint32_t reversed = 0;
    for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1) << (length - 1 - i);
    return uint16_t(reversed);
}

}  // namespace

void length_limited_code(std::span<const uint32_t> freq, int max_bits, std::span<uint8_t> lengths) {
    const int n = int(freq.size());
    std::fill(lengths.begin(), lengths.end(), uint8_t(0));
    uint16_t order[kMaxSymbols];
    int used = 0;
    for (int s = 0; s < n; ++s)
        if (freq[s] != 0) order[used++] = uint16_t(s);
    if (used < 2) {
        for (int s = 0; s < n; ++s)
            if (freq[s] != 0) lengths[s] = 1;
        for (int s = 0; s < n && used < 2; ++s)
            if (freq[s] == 0) lengths[s] = 1, ++used;
        return;
    }
    // Ties go by symbol value, so that equal inputs always give equal codes.
    std::sort(order, order + used,
              [&](uint16_t a, uint16_t b) { return freq[a] != freq[b] ? freq[a] < freq[b] : a < b; });

    uint64_t weight[2][2 * kMaxSymbols];   // the level being built and the one below
    bool is_symbol[kMaxBits][2 * kMaxSymbols];
    for (int i = 0; i < used; ++i) {
        weight[0][i] = freq[order[i]];
        is_symbol[0][i] = true;
    }
    int level_size = used;
    for (int level = 1; level < max_bits; ++level) {
        const uint64_t* below = weight[(level - 1) & 1];
        uint64_t* items = weight[level & 1];
        const int packages = level_size / 2;
        int s = 0, p = 0, k = 0;
        while (s < used || p < packages) {
            const bool take_symbol = s < used && (p == packages || freq[order[s]] <= below[2 * p] + below[2 * p + 1]);
            if (take_symbol) {
                items[k] = freq[order[s++]];
            } else {
                items[k] = below[2 * p] + below[2 * p + 1];
                ++p;
            }
            is_symbol[level][k++] = take_symbol;
        }
        level_size = k;
    }

    int chosen = 2 * used - 2;
    for (int level = max_bits - 1; level >= 0; --level) {
        int symbols = 0;
        for (int i = 0; i < chosen; ++i) symbols += is_symbol[level][i];
        for (int i = 0; i < symbols; ++i) lengths[order[i]]++;
        chosen = 2 * (chosen - symbols);
    }
}

void reversed_canonical_codes(std::span<const uint8_t> lengths, std::span<uint16_t> codes) {
    uint16_t count[kMaxBits + 1] = {};
    for (uint8_t len : lengths) count[len]++;
    count[0] = 0;
    uint32_t next[kMaxBits + 1] = {};
    uint32_t code = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    for (size_t s = 0; s < lengths.size(); ++s)
        codes[s] = lengths[s] == 0 ? 0 : reverse_bits(next[lengths[s]]++, lengths[s]);
}
