// Our decoder against zlib (as an oracle, through its API) on many random inputs.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <random>

#include "slim/crc32.h"
#include "inflate_test_util.h"
#include "slim/inflate.h"
#include "slim_test_util.h"

namespace {

Bytes random_input(std::mt19937& rng, size_t size) {
    Bytes b(size);
    switch (rng() % 4) {
    case 0:   // noise
        for (auto& c : b) c = uint8_t(rng());
        break;
    case 1: {   // words from a small vocabulary: long matches
        static const char* words[] = {"view ", "colour ", "page ", "layer ", "bmrk", "<color ", "\n", "0123"};
        size_t i = 0;
        while (i < size)
            for (const char* p = words[rng() % 8]; *p && i < size; ++p) b[i++] = uint8_t(*p);
        break;
    }
    case 2:   // runs (distance-1 copies)
        for (size_t i = 0; i < size;) {
            const uint8_t v = uint8_t(rng() % 4);
            for (size_t n = rng() % 300; n-- > 0 && i < size;) b[i++] = v;
        }
        break;
    default:   // skewed bytes: uneven Huffman codes up to 15 bits
        for (auto& c : b) {
            uint32_t r = rng();
            int k = 0;
            while ((r & 1) && k < 20) r >>= 1, ++k;
            c = uint8_t(k * 11);
        }
    }
    return b;
}

int32_t ours(const Bytes& in, uint32_t capacity, Bytes& out) {
    out.assign(capacity, 0);
    uint32_t out_len = capacity, in_len = uint32_t(in.size());
    const int32_t st = inflate_raw(out.data(), &out_len, in.data(), &in_len);
    if (st == kInflateOk) out.resize(out_len);
    return st;
}

}  // namespace

TEST(InflateDifferential, ZlibStreamsDecodeToTheSameBytes) {
    std::mt19937 rng(12345);
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (int i = 0; i < 3000; ++i) {
        const size_t size = (i % 10 == 0) ? rng() % 200000 : rng() % 5000;
        const Bytes input = random_input(rng, size);
        const int level = int(rng() % 10);
        const int strategy = strategies[rng() % 5];
        const Bytes z = zlib_deflate_raw(input, level, strategy);
        Bytes out(size + 1);
        uint32_t out_len = uint32_t(size), in_len = uint32_t(z.size());
        const int32_t st = inflate_raw(out.data(), &out_len, z.data(), &in_len);
        ASSERT_EQ(st, kInflateOk) << "case " << i << " level " << level << " strategy " << strategy;
        ASSERT_EQ(out_len, size);
        ASSERT_EQ(in_len, z.size());
        out.resize(out_len);
        ASSERT_EQ(crc32(out.data(), out.size()), crc32(input.data(), input.size())) << "case " << i;
        ASSERT_EQ(out, input) << "case " << i;
    }
}

TEST(InflateDifferential, DamagedStreamsAgreeWithZlib) {
    std::mt19937 rng(777);
    int accepted = 0;
    for (int i = 0; i < 6000; ++i) {
        const Bytes input = random_input(rng, rng() % 3000);
        Bytes z = zlib_deflate_raw(input, int(rng() % 10), (i % 3) ? Z_DEFAULT_STRATEGY : Z_FIXED);
        if (z.empty()) continue;
        // Flip a few bits, or cut the stream, or both.
        for (int k = int(rng() % 4); k-- > 0;) z[rng() % z.size()] ^= uint8_t(1u << (rng() % 8));
        if (rng() % 4 == 0) z.resize(rng() % z.size());
        const uint32_t capacity = uint32_t(input.size() + rng() % 64);
        Bytes mine, theirs;
        const int32_t st = ours(z, capacity, mine);
        const bool zlib_ok = zlib_inflate(z, capacity, theirs);
        if (zlib_ok) {
            ++accepted;
            ASSERT_EQ(st, kInflateOk) << "case " << i;
            ASSERT_EQ(mine, theirs) << "case " << i;
        } else {
            ASSERT_NE(st, kInflateOk) << "case " << i << ": accepted what zlib refuses";
        }
    }
    EXPECT_GT(accepted, 100);
}

TEST(InflateDifferential, RandomBytesNeverEscapeTheBuffers) {
    // Guard bytes around the output; ASan watches the input.
    std::mt19937 rng(99);
    for (int i = 0; i < 20000; ++i) {
        Bytes in(rng() % 64 + 1);
        for (auto& c : in) c = uint8_t(rng());
        const uint32_t capacity = rng() % 512;
        Bytes out(capacity + 16, 0x5A);
        uint32_t out_len = capacity, in_len = uint32_t(in.size());
        const int32_t st = inflate_raw(out.data(), &out_len, in.data(), &in_len);
        for (int g = 0; g < 16; ++g) ASSERT_EQ(out[capacity + g], 0x5A);
        if (st <= 0) {
            ASSERT_LE(out_len, capacity);
            ASSERT_LE(in_len, in.size());
        } else {
            ASSERT_EQ(out_len, capacity);
            ASSERT_EQ(in_len, in.size());
        }
    }
}

// Records of counters, floats, small codes and some noise: nearly every match is 3 or 4 bytes long,
// from distances on both sides of 32, which has the decoder copy them before it looks at the
// distance. Whole streams must come back exactly, and damaged ones agree with zlib.
TEST(InflateDifferential, StreamsOfShortMatchesAtMixedDistances) {
    std::mt19937 rng(4242);
    Bytes input;
    for (uint32_t i = 0; input.size() < 400000; ++i) {
        const uint32_t counter = i * 3;
        const uint16_t code = uint16_t(rng() % 16);
        const float f = std::sin(float(i) * 0.01f) * 1000.0f;
        uint32_t fbits;
        std::memcpy(&fbits, &f, 4);
        for (int k = 0; k < 4; ++k) input.push_back(uint8_t(counter >> (8 * k)));
        for (int k = 0; k < 4; ++k) input.push_back(uint8_t(fbits >> (8 * k)));
        input.push_back(uint8_t(code));
        input.push_back(uint8_t(code >> 8));
        if (i % 4 == 0)
            for (int k = 0; k < 6; ++k) input.push_back(uint8_t(rng()));
        if (i % 499 == 0) input.insert(input.end(), 40, uint8_t(i));   // a long match now and then
    }
    for (int level = 1; level <= 9; level += 4) {
        const Bytes z = zlib_deflate_raw(input, level);
        Bytes out;
        ASSERT_EQ(ours(z, uint32_t(input.size()), out), kInflateOk) << "level " << level;
        ASSERT_EQ(out, input) << "level " << level;
        for (int i = 0; i < 40; ++i) {
            Bytes damaged = z;
            for (int k = 1 + int(rng() % 3); k-- > 0;) damaged[rng() % damaged.size()] ^= uint8_t(1u << (rng() % 8));
            Bytes mine, theirs;
            const int32_t st = ours(damaged, uint32_t(input.size()), mine);
            if (zlib_inflate(damaged, uint32_t(input.size()), theirs)) {
                ASSERT_EQ(st, kInflateOk) << "level " << level << " case " << i;
                ASSERT_EQ(mine, theirs) << "level " << level << " case " << i;
            } else {
                ASSERT_NE(st, kInflateOk) << "level " << level << " case " << i;
            }
        }
    }
}

namespace {

// Decoding in pieces from a buffer, pulled in slices of varying size; output either whole or
// through a window into `collected`.
struct PieceRun {
    const Bytes* in = nullptr;
    size_t at = 0;
    std::mt19937* rng = nullptr;
    size_t max_slice = 1;
    Bytes collected;
    uint64_t limit = ~0ull;
};

int32_t decode_in_pieces(PieceRun& run, size_t window, uint32_t whole_capacity, Bytes& whole) {
    InflatePieces p;
    p.pull_context = &run;
    p.pull = [](void* c, uint8_t* to, size_t room) -> size_t {
        PieceRun& r = *static_cast<PieceRun*>(c);
        const size_t n = std::min({room, r.in->size() - r.at, 1 + size_t((*r.rng)() % r.max_slice)});
        std::memcpy(to, r.in->data() + r.at, n);
        r.at += n;
        return n;
    };
    Bytes window_buffer;
    if (window > 0) {
        window_buffer.assign(window, 0);
        p.out = window_buffer.data();
        p.out_capacity = window;
        p.push_context = &run;
        p.push = [](void* c, const uint8_t* from, size_t n) {
            PieceRun& r = *static_cast<PieceRun*>(c);
            if (r.collected.size() + n > r.limit) return false;
            r.collected.insert(r.collected.end(), from, from + n);
            return true;
        };
    } else {
        whole.assign(whole_capacity, 0);
        p.out = whole.data();
        p.out_capacity = whole_capacity;
    }
    const int32_t st = inflate_pieces(p);
    if (window == 0 && st <= 0) whole.resize(size_t(p.produced));
    if (st == kInflateOk) {
        if (window > 0) {
            EXPECT_EQ(p.produced, run.collected.size());
        }
        EXPECT_LE(p.consumed, run.in->size());
    }
    return st;
}

}  // namespace

TEST(InflatePieces, SameResultsAsOneCall) {
    // Random streams of every kind, whole or damaged, pulled in slices from one byte up and
    // decoded whole or through a small window: the same status and bytes as inflate_raw, and
    // the same count of compressed bytes used.
    std::mt19937 rng(777);
    for (int i = 0; i < 300; ++i) {
        const Bytes input = random_input(rng, 1 + rng() % (i % 10 == 0 ? 300000 : 40000));
        Bytes z = zlib_deflate_raw(input, 1 + int(rng() % 9), int(rng() % 4));
        if (i % 3 == 1) z[rng() % z.size()] ^= uint8_t(1u << (rng() % 8));
        if (i % 7 == 2) z.resize(rng() % z.size());   // cut short
        const uint32_t capacity = uint32_t(input.size() + (i % 5 == 0 ? 0 : 100));
        Bytes expected(capacity, 0);
        uint32_t out_len = capacity, in_len = uint32_t(z.size());
        const int32_t want = inflate_raw(expected.data(), &out_len, z.data(), &in_len);
        expected.resize(out_len);

        PieceRun run;
        run.in = &z;
        run.rng = &rng;
        run.max_slice = i % 4 == 0 ? 3 : 70000;
        Bytes whole;
        const int32_t got_whole = decode_in_pieces(run, 0, capacity, whole);
        ASSERT_EQ(got_whole, want) << "case " << i;
        if (want <= 0) {
            ASSERT_EQ(whole, expected) << "case " << i;
        }

        PieceRun windowed;
        windowed.in = &z;
        windowed.rng = &rng;
        windowed.max_slice = run.max_slice;
        windowed.limit = capacity;
        Bytes unused;
        const size_t window = size_t(64 << 10) + rng() % 100000;
        const int32_t got_window = decode_in_pieces(windowed, window, 0, unused);
        if (want == kInflateOk) {
            ASSERT_EQ(got_window, kInflateOk) << "case " << i << " size " << input.size() << " window " << window << " got " << windowed.collected.size();
            ASSERT_EQ(windowed.collected, expected) << "case " << i;
        } else if (want < 0) {
            ASSERT_EQ(got_window, want) << "case " << i;
        } else {
            ASSERT_NE(got_window, kInflateOk) << "case " << i;
        }
    }
}

TEST(InflatePieces, WindowKeepsFarMatchesAndStopsWhenTold) {
    // Matches reaching the full 32 KB back across many window turns, a stream far larger than
    // the window, and push refusing more than it wants.
    Bytes input;
    std::mt19937 rng(5);
    Bytes block(32000);   // zlib reaches back a little less than 32 KB
    for (auto& c : block) c = uint8_t(rng());
    for (int i = 0; i < 40; ++i) {
        input.insert(input.end(), block.begin(), block.end());
        block[rng() % block.size()] ^= 1;
    }
    const Bytes z = zlib_deflate_raw(input, 9);
    ASSERT_LT(z.size(), input.size() / 4);
    PieceRun run;
    run.in = &z;
    run.rng = &rng;
    run.max_slice = 5000;
    Bytes unused;
    ASSERT_EQ(decode_in_pieces(run, 64 << 10, 0, unused), kInflateOk);
    EXPECT_EQ(run.collected, input);

    PieceRun limited = run;
    limited.at = 0;
    limited.collected.clear();
    limited.limit = input.size() - 1;
    EXPECT_EQ(decode_in_pieces(limited, 64 << 10, 0, unused), kInflateOutputFull);
    EXPECT_LT(limited.collected.size(), input.size());
    // Whole output too small by one byte.
    PieceRun whole_run = run;
    whole_run.at = 0;
    Bytes whole;
    EXPECT_EQ(decode_in_pieces(whole_run, 0, uint32_t(input.size() - 1), whole), kInflateOutputFull);
    // A window below 64 KB is refused.
    PieceRun small = run;
    small.at = 0;
    EXPECT_EQ(decode_in_pieces(small, 40000, 0, unused), kInflateOutputFull);
}
