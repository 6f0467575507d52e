// The DEFLATE compressor's parts: length-limited codes, the stream edges, the room it is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <queue>
#include <random>
#include <thread>

#include "slim/deflate.h"
#include "slim/deflate_codes.h"
#include "slim/deflate_parts.h"
#include "slim/inflate.h"
#include "slim_test_util.h"

namespace {

uint64_t cost(const std::vector<uint32_t>& freq, const std::vector<uint8_t>& lengths) {
    uint64_t c = 0;
    for (size_t s = 0; s < freq.size(); ++s) c += uint64_t(freq[s]) * lengths[s];
    return c;
}

// Kraft sum in units of 2^-limit: exactly 2^limit for a complete code.
uint64_t kraft(const std::vector<uint8_t>& lengths, int limit) {
    uint64_t k = 0;
    for (uint8_t l : lengths)
        if (l) k += uint64_t(1) << (limit - l);
    return k;
}

// Plain Huffman cost (no length limit), by merging the two lightest.
uint64_t huffman_cost(const std::vector<uint32_t>& freq) {
    std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<>> q;
    for (uint32_t f : freq)
        if (f) q.push(f);
    uint64_t total = 0;
    while (q.size() > 1) {
        const uint64_t a = q.top();
        q.pop();
        const uint64_t b = q.top();
        q.pop();
        total += a + b;
        q.push(a + b);
    }
    return total;
}

// The cheapest code within the limit, by trying every assignment of lengths.
uint64_t brute_force_cost(const std::vector<uint32_t>& freq, int limit) {
    std::vector<uint8_t> lengths(freq.size(), 1);
    uint64_t best = UINT64_MAX;
    for (;;) {
        if (kraft(lengths, limit) <= (uint64_t(1) << limit)) best = std::min(best, cost(freq, lengths));
        size_t i = 0;
        while (i < lengths.size() && lengths[i] == limit) lengths[i++] = 1;
        if (i == lengths.size()) return best;
        lengths[i]++;
    }
}

std::vector<uint8_t> code_for(const std::vector<uint32_t>& freq, int limit) {
    std::vector<uint8_t> lengths(freq.size());
    length_limited_code(freq, limit, lengths);
    return lengths;
}

// Our decoder's reading of a stream, which it must decode to its last byte.
Bytes inflate_ours(const Bytes& stream, size_t size) {
    Bytes out(size);
    uint32_t out_len = uint32_t(size), in_len = uint32_t(stream.size());
    EXPECT_EQ(inflate_raw(out.data(), &out_len, stream.data(), &in_len), kInflateOk);
    EXPECT_EQ(in_len, stream.size());
    out.resize(out_len);
    return out;
}

Bytes noise(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(size);
    for (auto& c : b) c = uint8_t(rng());
    return b;
}

Bytes words(size_t size, uint32_t seed) {
    static const char* vocabulary[] = {"colour ", "page ", "layer ", "<color cs=\"CMYK\"/>", "\n", "view ", "0.25 "};
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < size)
        for (const char* p = vocabulary[rng() % 7]; *p; ++p) b.push_back(uint8_t(*p));
    b.resize(size);
    return b;
}

}  // namespace

TEST(DeflateCodes, OptimalWithinTheLimitAndComplete) {
    std::mt19937 rng(5);
    for (int i = 0; i < 300; ++i) {
        const int n = 2 + int(rng() % 6);
        const int limit = 3 + int(rng() % 2);
        std::vector<uint32_t> freq(n);
        for (auto& f : freq) f = (rng() % 4 == 0) ? 0 : 1 + rng() % (rng() % 2 ? 1000 : 10);
        const auto lengths = code_for(freq, limit);
        const int used = int(std::count_if(freq.begin(), freq.end(), [](uint32_t f) { return f != 0; }));
        SCOPED_TRACE(i);
        for (int s = 0; s < n; ++s) {
            EXPECT_LE(lengths[s], limit);
            if (used >= 2) {
                EXPECT_EQ(lengths[s] == 0, freq[s] == 0);
            }
        }
        EXPECT_EQ(kraft(lengths, limit), uint64_t(1) << limit);
        if (used >= 2) {
            std::vector<uint32_t> used_freq;
            for (uint32_t f : freq)
                if (f) used_freq.push_back(f);
            EXPECT_EQ(cost(freq, lengths), brute_force_cost(used_freq, limit));
        }
    }
}

TEST(DeflateCodes, LimitBindsOnSkewedCountsAndIsFreeOtherwise) {
    // Fibonacci counts give a Huffman tree as deep as there are symbols.
    std::vector<uint32_t> fib(30);
    fib[0] = fib[1] = 1;
    for (size_t i = 2; i < fib.size(); ++i) fib[i] = fib[i - 1] + fib[i - 2];
    std::vector<uint32_t> doubling(286);
    for (size_t i = 0; i < doubling.size(); ++i) doubling[i] = 1u << (i % 31);
    std::vector<uint32_t> flat(286, 7), two_used(19, 0);
    two_used[3] = 1000, two_used[17] = 1;
    struct Case {
        const char* name;
        std::vector<uint32_t> freq;
        int limit;
    } cases[] = {{"fibonacci 15", fib, 15}, {"fibonacci 7", std::vector<uint32_t>(fib.begin(), fib.begin() + 19), 7},
                 {"doubling", doubling, 15}, {"flat", flat, 15}, {"two used", two_used, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lengths = code_for(c.freq, c.limit);
        EXPECT_LE(*std::max_element(lengths.begin(), lengths.end()), c.limit);
        EXPECT_EQ(kraft(lengths, c.limit), uint64_t(1) << c.limit);
        // Never cheaper than unlimited Huffman; equal to it when Huffman fits the limit.
        EXPECT_GE(cost(c.freq, lengths), huffman_cost(c.freq));
    }
    EXPECT_EQ(cost(flat, code_for(flat, 15)), huffman_cost(flat));
    EXPECT_EQ(code_for(two_used, 7)[3], 1);
    EXPECT_EQ(code_for(two_used, 7)[17], 1);
}

TEST(DeflateCodes, FewerThanTwoSymbolsStillMakeACompleteCode) {
    std::vector<uint32_t> none(30, 0), one(30, 0), last(30, 0);
    one[7] = 12;
    last[29] = 1;
    const auto n = code_for(none, 15), o = code_for(one, 15), l = code_for(last, 15);
    EXPECT_EQ(n[0], 1);
    EXPECT_EQ(n[1], 1);
    EXPECT_EQ(o[0], 1);
    EXPECT_EQ(o[7], 1);
    EXPECT_EQ(l[0], 1);
    EXPECT_EQ(l[29], 1);
    for (const auto* v : {&n, &o, &l}) EXPECT_EQ(kraft(*v, 15), 1u << 15);
}

TEST(DeflateCodes, CanonicalCodesOfTheRfcExample) {
    // RFC 1951 section 3.2.2: lengths (3, 3, 3, 3, 3, 2, 4, 4) give 010, 011, 100, 101, 110, 00, 1110, 1111.
    const std::vector<uint8_t> lengths = {3, 3, 3, 3, 3, 2, 4, 4, 0};
    std::vector<uint16_t> codes(lengths.size());
    reversed_canonical_codes(lengths, codes);
    const std::vector<uint16_t> expected = {0b010, 0b110, 0b001, 0b101, 0b011, 0b00, 0b0111, 0b1111, 0};
    EXPECT_EQ(codes, expected);
}

TEST(Deflate, EdgesOfTheStream) {
    EXPECT_EQ(deflate_raw({}), (Bytes{0x03, 0x00}));   // one fixed block with only its end
    const Bytes inputs[] = {Bytes{'x'}, Bytes{0, 0}, Bytes{1, 2, 3}, Bytes(4, 9), Bytes(258 + 3, 'a'), noise(70000, 1)};
    for (const Bytes& input : inputs) {
        SCOPED_TRACE(input.size());
        for (int level = 0; level <= 9; ++level) {
            const Bytes stream = deflate_raw(input, level);
            ASSERT_FALSE(stream.empty());
            EXPECT_LE(stream.size(), deflate_raw_bound(input.size()));
            EXPECT_EQ(inflate_ours(stream, input.size()), input) << "level " << level;
        }
    }
}

TEST(Deflate, LevelZeroStoresInBlocksOfAtMost65535Bytes) {
    for (size_t size : {size_t(0), size_t(1), size_t(65535), size_t(65536), size_t(200000)}) {
        const Bytes input = noise(size, 2);
        const Bytes stream = deflate_raw(input, 0);
        const size_t blocks = std::max<size_t>(1, (size + 65534) / 65535);
        EXPECT_EQ(stream.size(), size + 5 * blocks) << size;
        EXPECT_EQ(inflate_ours(stream, size), input);
    }
}

TEST(Deflate, RefusesWhatItCannotDo) {
    const Bytes input = words(1000, 3);
    for (int level : {-1, 10}) {
        Bytes out(deflate_raw_bound(input.size()));
        const DeflateResult r = deflate_raw_into(input, out, level);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.output_full);
        EXPECT_EQ(r.error, u"compression level outside 0-9");
        EXPECT_TRUE(deflate_raw(input, level).empty());
    }
}

// The room given is used exactly: a stream fits in its own size and not in one byte less,
// whichever kind of block ends it, and nothing is written past the room.
TEST(Deflate, RoomIsCheckedExactly) {
    Bytes mixed = words(150000, 4);
    const Bytes tail = noise(90000, 5);
    mixed.insert(mixed.end(), tail.begin(), tail.end());
    for (const Bytes& input : {words(100, 6), words(200000, 7), noise(100000, 8), mixed, Bytes(1 << 20, 0)}) {
        for (int level : {0, 1, 6}) {
            SCOPED_TRACE(testing::Message() << input.size() << " bytes, level " << level);
            const Bytes stream = deflate_raw(input, level);
            ASSERT_FALSE(stream.empty());
            for (size_t room : {stream.size(), stream.size() - 1, stream.size() / 2}) {
                Bytes out(room + 16, 0xA5);
                const DeflateResult r = deflate_raw_into(input, std::span<uint8_t>(out.data(), room), level);
                for (size_t i = room; i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5) << "written past the room";
                if (room == stream.size()) {
                    ASSERT_TRUE(r.ok);
                    EXPECT_EQ(r.size, stream.size());
                    EXPECT_TRUE(std::equal(stream.begin(), stream.end(), out.begin()));
                } else {
                    EXPECT_FALSE(r.ok);
                    EXPECT_TRUE(r.output_full);
                    EXPECT_EQ(r.error, u"compressed data larger than the room for it");
                }
            }
        }
    }
}

// Room of one byte less than the input: deflating does not pay for noise, and does for text.
TEST(Deflate, TellsWhetherDeflatingPays) {
    const Bytes random = noise(50000, 9), text = words(50000, 10);
    Bytes out(50000 - 1);
    EXPECT_TRUE(deflate_raw_into(random, out).output_full);
    const DeflateResult r = deflate_raw_into(text, out);
    ASSERT_TRUE(r.ok);
    EXPECT_LT(r.size, text.size() / 5);
}

// In parts: noise does not pay, whatever its length; a short last part of text after megabytes
// of noise is too small to change that; text, or a short input, does.
TEST(Deflate, TellsWhetherDeflatingInPartsPays) {
    const Bytes megabytes = noise(3 * kDeflatePartSize, 12);
    Bytes noise_and_text = megabytes;
    const Bytes tail = words(100000, 13);
    noise_and_text.insert(noise_and_text.end(), tail.begin(), tail.end());
    EXPECT_FALSE(deflate_in_parts_pays(megabytes, 2));
    EXPECT_FALSE(deflate_in_parts_pays(noise(3 * kDeflatePartSize + 100000, 14), 2));
    EXPECT_FALSE(deflate_in_parts_pays(noise_and_text, 2));
    EXPECT_TRUE(deflate_in_parts_pays(words(3 * kDeflatePartSize, 15), 2));
    EXPECT_TRUE(deflate_in_parts_pays(noise(100000, 16), 2));
}

TEST(Deflate, SameInputSameStream) {
    const Bytes input = words(200000, 11);
    EXPECT_EQ(deflate_raw(input), deflate_raw(input));
}

// Where the content changes, a block ends: text, noise and text again come out about as
// small as the three parts compressed apart (noise stored, text with codes of its own).
TEST(Deflate, ContentChangesEndBlocks) {
    const Bytes a = words(120000, 12), b = noise(120000, 13);
    std::vector<uint8_t> c;
    for (uint32_t i = 0; c.size() < 120000; ++i)
        for (int k = 0; k < 4; ++k) c.push_back(uint8_t((i * 2654435761u) >> (8 * k)) & 0x0F);
    Bytes all = a;
    all.insert(all.end(), b.begin(), b.end());
    all.insert(all.end(), c.begin(), c.end());
    const size_t apart = deflate_raw(a).size() + deflate_raw(b).size() + deflate_raw(c).size();
    const Bytes together = deflate_raw(all);
    EXPECT_LE(together.size(), apart + apart / 500);
    EXPECT_EQ(inflate_ours(together, all.size()), all);
}

// The first block's type (bits 1-2 of the first byte) for inputs where one form clearly wins.
TEST(Deflate, PicksTheSmallestBlockForm) {
    struct Case {
        const char* name;
        Bytes input;
        int type;   // 0 stored, 1 fixed, 2 dynamic
    } cases[] = {{"a few letters", bytes_of("hello, hello"), 1},
                 {"noise", noise(30000, 14), 0},
                 {"text", words(30000, 15), 2}};
    for (const Case& c : cases) {
        const Bytes stream = deflate_raw(c.input);
        ASSERT_FALSE(stream.empty()) << c.name;
        EXPECT_EQ((stream[0] >> 1) & 3, c.type) << c.name;
        EXPECT_EQ(inflate_ours(stream, c.input.size()), c.input) << c.name;
    }
}

TEST(Deflate, SeveralThreadsAtOnceGiveTheSameStreams) {
    std::vector<Bytes> inputs, alone, together(4);
    for (uint32_t i = 0; i < 4; ++i) {
        inputs.push_back(i % 2 ? words(100000, 20 + i) : noise(100000, 20 + i));
        alone.push_back(deflate_raw(inputs.back()));
    }
    std::vector<std::thread> threads;
    for (size_t i = 0; i < 4; ++i) threads.emplace_back([&, i] { together[i] = deflate_raw(inputs[i]); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(together, alone);
}

TEST(Deflate, MatchesAfterALongStretchWithoutAny) {
    // A megabyte of noise, where the search thins out, then text that repeats: the matches
    // there are found again, and everything decodes back.
    std::mt19937 rng(12);
    Bytes input(1 << 20);
    for (auto& c : input) c = uint8_t(rng());
    const std::string line = "<color cs=\"CMYK\" tints=\"0,100,100,0\" name=\"Red\"/>\n";
    for (int i = 0; i < 2000; ++i) input.insert(input.end(), line.begin(), line.end());
    const Bytes stream = deflate_raw(input, 6);
    EXPECT_LT(stream.size(), (size_t(1) << 20) + 4000);   // the text costs next to nothing
    Bytes back(input.size());
    uint32_t out_len = uint32_t(back.size()), in_len = uint32_t(stream.size());
    ASSERT_EQ(inflate_raw(back.data(), &out_len, stream.data(), &in_len), kInflateOk);
    EXPECT_EQ(back, input);
}
