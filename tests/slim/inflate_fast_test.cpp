// The decoder's fast loops, each driven by dynamic blocks whose codes are shaped for it: a
// block's code lengths decide whether whole matches share one table entry and which loop runs.
// Every block mixes the symbols that take each loop off its main path (long literal codes,
// lengths whose distance code does not fit beside them, long and overlapping matches), and the
// output is checked against what the symbols mean, against zlib, cut short and damaged.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <span>

#include "slim/deflate_codes.h"
#include "slim/deflate_format.h"
#include "slim/inflate.h"
#include "slim/inflate_fast.h"
#include "inflate_test_util.h"
#include "slim_test_util.h"

namespace {

// Symbol frequencies that shape the codes of a block, and how often its script uses each kind.
struct BlockShape {
    const char* name;
    FastLoopKind meant_for;              // the loop its code lengths should choose
    std::vector<uint32_t> litlen_freq;   // 286 symbols
    std::vector<uint32_t> dist_freq;     // 30 symbols
    int literal_percent;                 // the rest are matches
    int near_percent;                    // matches from 32 back or less
    int long_percent;                    // matches longer than 18
};

// Common bytes (letters), lengths 3-10 and distances from 33 on get the shorter codes, halved
// every two or three symbols, so that together a length and a distance code take from 6 to
// over 15 bits; distances 2 and 4 get `near_pair` and other distances up to 32 `near`. All other
// symbols stay usable with long codes, up to 15 bits.
BlockShape shape(const char* name, FastLoopKind meant_for, uint32_t letter, uint32_t short_length, uint32_t near,
                 uint32_t near_pair, uint32_t far, int literal_percent, int near_percent) {
    BlockShape s{name, meant_for, std::vector<uint32_t>(286, 1), std::vector<uint32_t>(30, 1), literal_percent, near_percent, 3};
    for (int c = 'a'; c <= 'z'; ++c) s.litlen_freq[c] = letter;
    for (int sym = 257; sym <= 264; ++sym) s.litlen_freq[sym] = (short_length >> (sym - 257) / 2) + 1;
    for (int sym = 265; sym <= 268; ++sym) s.litlen_freq[sym] = short_length / 16 + 1;
    for (int d = 0; d < 30; ++d) s.dist_freq[d] = d < 10 ? near : (far >> (d - 10) / 3) + 1;
    s.dist_freq[1] = s.dist_freq[3] = near_pair;
    return s;
}

// Writes one final dynamic block with the canonical codes of the shape's frequencies; the
// expected output grows alongside.
struct BlockWriter {
    BitWriter w;
    std::vector<int> litlen_len, dist_len;
    std::vector<uint32_t> litlen_code, dist_code;
    Bytes expected;

    explicit BlockWriter(const BlockShape& s) {
        litlen_len = lengths_for(s.litlen_freq);
        dist_len = lengths_for(s.dist_freq);
        litlen_code = canonical_codes(litlen_len);
        dist_code = canonical_codes(dist_len);
        std::vector<int> all = litlen_len;
        all.insert(all.end(), dist_len.begin(), dist_len.end());
        write_dynamic_header(w, true, 286, 30, plain_lengths(all));
    }
    static std::vector<int> lengths_for(const std::vector<uint32_t>& freq) {
        std::vector<uint8_t> l(freq.size());
        length_limited_code(std::span<const uint32_t>(freq), 15, std::span<uint8_t>(l));
        return std::vector<int>(l.begin(), l.end());
    }
    void symbol(int sym) { w.put_code(litlen_code[sym], litlen_len[sym]); }
    void literal(uint8_t b) {
        symbol(b);
        expected.push_back(b);
    }
    // A match as written; `distance` may reach before the output, for the error cases.
    void match(uint32_t length, uint32_t distance) {
        int s = 28;
        while (kLengthBase[s] > length) --s;
        symbol(257 + s);
        w.put(length - kLengthBase[s], kLengthExtra[s]);
        int d = 29;
        while (kDistBase[d] > distance) --d;
        w.put_code(dist_code[d], dist_len[d]);
        w.put(distance - kDistBase[d], kDistExtra[d]);
        for (uint32_t i = 0; i < length && distance <= expected.size(); ++i) expected.push_back(expected[expected.size() - distance]);
    }
    Bytes finish() {
        symbol(256);
        return w.bytes;
    }
};

// A block of about `size` output bytes following the shape's mix.
BlockWriter random_block(const BlockShape& s, size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    BlockWriter b(s);
    for (int i = 0; i < 64; ++i) b.literal(uint8_t('a' + rng() % 26));
    while (b.expected.size() < size) {
        if (int(rng() % 100) < s.literal_percent) {
            // Now and then a byte with a long code.
            b.literal(rng() % 16 == 0 ? uint8_t(rng() % 256) : uint8_t('a' + rng() % 26));
            continue;
        }
        const int kind = int(rng() % 100);
        const uint32_t length = kind < s.long_percent ? 19 + rng() % 240 : kind < 8 ? 11 + rng() % 8 : 3 + rng() % 8;
        // A distance symbol, near or far, that reaches no further than the output, then a
        // distance of its range.
        const uint32_t reach = uint32_t(std::min<size_t>(b.expected.size(), 32768));
        int d;
        do {
            d = int(rng() % 100) < s.near_percent ? (rng() % 2 ? 1 + 2 * int(rng() % 2) : int(rng() % 10)) : 10 + int(rng() % 20);
        } while (kDistBase[d] > reach);
        b.match(length, std::min(reach, kDistBase[d] + uint32_t(rng() % (1u << kDistExtra[d]))));
    }
    return b;
}

// Which fast loop each shape is meant for.
const std::vector<BlockShape>& shapes() {
    static const std::vector<BlockShape> all = {
        // Lengths and far distances with short codes: whole matches, both kinds mixed without a branch.
        shape("mixed, far", {.paired = true, .uniform = true, .short_first = false}, 400, 2400, 1, 150, 1200, 45, 4),
        // The same with near distances common: whole matches, literals apart.
        shape("mixed, near", {.paired = true, .uniform = false, .short_first = false}, 400, 2400, 300, 300, 300, 45, 40),
        // Literals with short codes, lengths and distances with long ones: nothing pairs.
        shape("literals, rare matches", {}, 4000, 2, 1, 1, 1, 85, 30),
    };
    return all;
}

}  // namespace

// Otherwise the tests below would miss the loop they are meant for.
TEST(InflateFast, ShapesChooseTheLoopsTheyAreMeantFor) {
    for (const BlockShape& s : shapes()) {
        SCOPED_TRACE(s.name);
        const BlockWriter b(s);
        std::vector<uint8_t> litlen(b.litlen_len.begin(), b.litlen_len.end()), dist(b.dist_len.begin(), b.dist_len.end());
        uint16_t dist_count[16];
        count_code_lengths(dist.data(), 30, dist_count);
        const bool paired = worth_pairing(litlen.data(), 286, dist_count);
        const FastLoopKind kind = choose_fast_loop(paired, litlen.data(), 286, dist.data(), 30);
        EXPECT_EQ(kind.paired, s.meant_for.paired);
        EXPECT_EQ(kind.uniform, s.meant_for.uniform);
        EXPECT_EQ(kind.short_first, s.meant_for.short_first);
    }
}

TEST(InflateFast, BlocksOfEveryShapeDecodeToWhatTheirSymbolsSay) {
    for (const BlockShape& s : shapes()) {
        SCOPED_TRACE(s.name);
        for (uint32_t seed : {1u, 2u, 3u}) {
            BlockWriter b = random_block(s, 150000 + seed * 7919, seed);
            const Bytes stream = b.finish();
            const Decoded d = decode(stream, uint32_t(b.expected.size()));
            ASSERT_EQ(d.status, kInflateOk) << "seed " << seed;
            ASSERT_EQ(d.consumed, stream.size());
            ASSERT_TRUE(d.out == b.expected) << "seed " << seed;
            Bytes theirs;
            ASSERT_TRUE(zlib_inflate(stream, uint32_t(b.expected.size()), theirs));
            ASSERT_TRUE(theirs == b.expected);
            // One byte of room short: status 1 wherever the fast loop hands over.
            EXPECT_EQ(decode(stream, uint32_t(b.expected.size() - 1)).status, kInflateOutputFull);
        }
    }
}

TEST(InflateFast, CutShortAnywhereIsInputShort) {
    for (const BlockShape& s : shapes()) {
        SCOPED_TRACE(s.name);
        BlockWriter b = random_block(s, 20000, 7);
        const Bytes stream = b.finish();
        std::vector<size_t> cuts;
        for (size_t cut = 0; cut < stream.size(); cut += 1 + stream.size() / 300) cuts.push_back(cut);
        for (size_t back = 1; back <= 40; ++back) cuts.push_back(stream.size() - back);
        for (size_t cut : cuts) {
            const Bytes part(stream.begin(), stream.begin() + std::ptrdiff_t(cut));
            const Decoded d = decode(part, uint32_t(b.expected.size()));
            ASSERT_EQ(d.status, kInflateInputShort) << "cut at " << cut;
            ASSERT_EQ(d.consumed, cut);
        }
    }
}

TEST(InflateFast, DistanceBeforeTheOutputStopsAtThatMatch) {
    for (const BlockShape& s : shapes()) {
        SCOPED_TRACE(s.name);
        for (uint32_t length : {4u, 12u, 40u}) {
            BlockWriter b = random_block(s, 6000, 11);
            const uint32_t produced = uint32_t(b.expected.size());
            b.match(length, produced + 1);
            // Enough stream after it that the block is decoded as its shape means.
            for (int i = 0; i < 20000; ++i) b.literal(uint8_t('a' + i % 26));
            const Decoded d = decode(b.finish(), 100000);
            EXPECT_EQ(d.status, kInflateDistanceTooFar) << "length " << length;
            EXPECT_EQ(d.produced, produced) << "length " << length;
            EXPECT_TRUE(d.out == Bytes(b.expected.begin(), b.expected.begin() + produced));
        }
    }
}

TEST(InflateFast, DamagedBlocksAgreeWithZlib) {
    std::mt19937 rng(31);
    for (const BlockShape& s : shapes()) {
        SCOPED_TRACE(s.name);
        BlockWriter b = random_block(s, 40000, 5);
        const Bytes stream = b.finish();
        for (int i = 0; i < 60; ++i) {
            Bytes damaged = stream;
            // Past the header, so that most cases decode some way before going wrong.
            for (int k = 1 + int(rng() % 3); k-- > 0;) damaged[300 + rng() % (damaged.size() - 300)] ^= uint8_t(1u << (rng() % 8));
            const uint32_t capacity = uint32_t(b.expected.size() + rng() % 64);
            Bytes theirs;
            const Decoded d = decode(damaged, capacity);
            if (zlib_inflate(damaged, capacity, theirs)) {
                ASSERT_EQ(d.status, kInflateOk) << "case " << i;
                ASSERT_TRUE(d.out == theirs) << "case " << i;
            } else {
                ASSERT_NE(d.status, kInflateOk) << "case " << i << ": accepted what zlib refuses";
            }
        }
    }
}
