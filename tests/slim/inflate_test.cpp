/*
 * Checks the decoder's exact status, output and byte counts on small raw deflate streams, most of
 * them built bit by bit so that a single property decides the result. The streams are written
 * through BitWriter or compressed by zlib, then run through decode, whose result carries the
 * status, the bytes and the two counts. Running out of input or of output room leaves both counts
 * as the caller passed them, while the other statuses report how far decoding got. Malformed
 * blocks therefore need care: the intended fault has to be met before the input runs out, which is
 * why some streams end in spare zero bits.
 */
#include <gtest/gtest.h>

#include "slim/inflate.h"
#include "inflate_test_util.h"
#include "slim_test_util.h"

namespace {

// Builds one stored block: final bit, type 0, then length, complement and data as whole bytes. The
// length field has 16 bits, so the data must stay below 65536 bytes. With bad_nlen the length is
// written twice, which can't pass the check because no number equals its own complement.
Bytes stored_block(bool final, const Bytes& data, bool bad_nlen = false) {
    BitWriter w;
    w.put(final, 1);
    w.put(0, 2);
    // The length must start on a byte boundary, and from here on bytes are appended directly to
    // w.bytes, past the bit writer.
    w.align();
    const uint32_t len = uint32_t(data.size());
    // For three bytes of data the length is 0x0003 and its complement 0xFFFC, stored low byte
    // first as FC FF.
    const uint32_t nlen = bad_nlen ? len : (~len & 0xFFFF);
    w.bytes.push_back(uint8_t(len)), w.bytes.push_back(uint8_t(len >> 8));
    w.bytes.push_back(uint8_t(nlen)), w.bytes.push_back(uint8_t(nlen >> 8));
    w.bytes.insert(w.bytes.end(), data.begin(), data.end());
    return w.bytes;
}

// A fixed block: 'a' then a match of `length` at `distance` (length 10: symbol 264).
Bytes fixed_literal_then_match(int distance_symbol, int distance_extra_bits, uint32_t extra) {
    BitWriter w;
    w.put(1, 1);
    w.put(1, 2);
    w.fixed('a');
    w.fixed(264);   // length 10
    // Fixed distance codes are five bits wide and equal to the symbol number. The extra bits that
    // follow are a plain number, hence put rather than put_code.
    w.put_code(distance_symbol, 5);
    w.put(extra, distance_extra_bits);
    w.fixed(256);
    return w.bytes;
}

}  // namespace

TEST(Inflate, StatusesOfSmallStreams) {
    struct Case {
        const char* what;
        Bytes in;
        uint32_t capacity;
        int32_t status;
        // For the input-short and output-full cases this equals the capacity. For the others it
        // counts the bytes made before the stop, such as 1 when a literal came before the bad
        // distance symbol.
        uint32_t produced;
    };
    BitWriter fixed_eob;
    fixed_eob.put(1, 1), fixed_eob.put(1, 2), fixed_eob.fixed(256);
    BitWriter type3;
    type3.put(1, 1), type3.put(3, 2);
    BitWriter first_match;
    first_match.put(1, 1), first_match.put(1, 2), first_match.fixed(257), first_match.put_code(0, 5), first_match.fixed(256);
    BitWriter sym286;
    sym286.put(1, 1), sym286.put(1, 2), sym286.fixed(286);
    BitWriter dist30;
    // The zero bits after symbol 30 make sure that the bad code, and not a lack of input, ends the
    // decoding.
    dist30.put(1, 1), dist30.put(1, 2), dist30.fixed('a'), dist30.fixed(257), dist30.put_code(30, 5), dist30.put(0, 16);
    BitWriter non_final;
    non_final.put(0, 1), non_final.put(1, 2), non_final.fixed(256);

    // In the cases spelled out as bytes, 01 is a final stored block, 05 00 a length of five and FA
    // FF its complement. The header is thus valid, and only one of the five promised bytes
    // follows.
    const std::vector<Case> cases = {
        {"empty input", {}, 16, kInflateInputShort, 16},
        {"empty final stored block", stored_block(true, {}), 16, kInflateOk, 0},
        {"fixed block with only end of block", fixed_eob.bytes, 16, kInflateOk, 0},
        {"block type 3", type3.bytes, 16, kInflateBadBlockType, 0},
        {"stored NLEN not the complement", stored_block(true, bytes_of("abc"), true), 16, kInflateBadStoredLength, 0},
        {"stored block longer than the input", Bytes{0x01, 0x05, 0x00, 0xFA, 0xFF, 'a'}, 16, kInflateInputShort, 16},
        {"stored block header cut short", Bytes{0x01, 0x05, 0x00}, 16, kInflateInputShort, 16},
        {"stored block bigger than the output", stored_block(true, bytes_of("abcdef")), 5, kInflateOutputFull, 5},
        {"distance 1 as the very first code", first_match.bytes, 16, kInflateDistanceTooFar, 0},
        {"length symbol 286", sym286.bytes, 16, kInflateBadCode, 0},
        {"fixed distance symbol 30", dist30.bytes, 16, kInflateBadCode, 1},
        {"non-final block then nothing", non_final.bytes, 16, kInflateInputShort, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded d = decode(c.in, c.capacity);
        EXPECT_EQ(d.status, c.status);
        EXPECT_EQ(d.produced, c.produced);
        if (c.status == kInflateOutputFull || c.status == kInflateInputShort) {
            EXPECT_EQ(d.consumed, c.in.size());
        }
    }
}

TEST(Inflate, BackReferencesAndLengths) {
    // 'a' then length 10 at distance 1 repeats it ten times.
    Decoded d = decode(fixed_literal_then_match(0, 0, 0), 64);
    ASSERT_EQ(d.status, kInflateOk);
    EXPECT_EQ(text_of(d.out), std::string(11, 'a'));
    EXPECT_EQ(d.consumed, fixed_literal_then_match(0, 0, 0).size());

    // Capacity one short: status 1 and both lengths left as passed.
    d = decode(fixed_literal_then_match(0, 0, 0), 10);
    EXPECT_EQ(d.status, kInflateOutputFull);
    EXPECT_EQ(d.produced, 10u);

    // Distance 2 with a single byte of output reaches before the start.
    d = decode(fixed_literal_then_match(1, 0, 0), 64);
    // Distance symbol 1 means distance 2. The literal still counts as produced, and the match adds
    // nothing.
    EXPECT_EQ(d.status, kInflateDistanceTooFar);
    EXPECT_EQ(d.produced, 1u);

    // Trailing input after the final block is not consumed.
    Bytes with_tail = stored_block(true, bytes_of("hello"));
    // Taken before the tail is added: one header byte, four length bytes and five of data make 10.
    // The capacity of 5 is also exact, so a completely filled output must still be a success.
    const size_t stream = with_tail.size();
    with_tail.insert(with_tail.end(), {1, 2, 3});
    d = decode(with_tail, 5);
    EXPECT_EQ(d.status, kInflateOk);
    EXPECT_EQ(d.consumed, stream);
    EXPECT_EQ(text_of(d.out), "hello");

    // Two stored blocks, then a fixed block copying across the block boundary.
    Bytes two = stored_block(false, bytes_of("abcdefgh"));
    BitWriter w;
    // Distance symbol 5 starts at 7 and has one extra bit, here 1, giving 8. The ten copied bytes
    // are the eight stored ones, then "ab" again from what the match itself has just written.
    w.put(1, 1), w.put(1, 2), w.fixed(264), w.put_code(5, 5), w.put(1, 1), w.fixed(256);   // dist 8, len 10
    two.insert(two.end(), w.bytes.begin(), w.bytes.end());
    d = decode(two, 18);
    ASSERT_EQ(d.status, kInflateOk);
    EXPECT_EQ(text_of(d.out), "abcdefghabcdefghab");
}

TEST(Inflate, DynamicBlockChecks) {
    // A valid dynamic block: 'a' and 256 one bit each, one distance code of one bit.
    auto lengths_for = [](std::vector<std::pair<int, int>> set, int n) {
        // Symbols not listed keep length 0, which means they have no code.
        std::vector<int> l(n, 0);
        for (auto [s, len] : set) l[s] = len;
        return l;
    };
    const std::vector<int> lit = lengths_for({{'a', 1}, {256, 1}}, 257);
    // Literal/length and distance lengths form one sequence in the header, so the entry at index
    // 257 is the first distance code.
    std::vector<int> both = lit;
    both.push_back(1);
    {
        BitWriter w;
        write_dynamic_header(w, true, 257, 1, plain_lengths(both));
        // Canonical codes go to equal lengths in symbol order, so 'a' is 0 and end of block is 1.
        w.put_code(0, 1), w.put_code(0, 1), w.put_code(1, 1);   // a a EOB
        const Decoded d = decode(w.bytes, 8);
        ASSERT_EQ(d.status, kInflateOk);
        EXPECT_EQ(text_of(d.out), "aa");
    }
    struct Case {
        const char* what;
        int nlen, ndist;
        std::vector<LenSym> seq;
        int32_t status;
    };
    auto seq_of = [](const std::vector<int>& l) { return plain_lengths(l); };
    // Each set breaks one rule. Code space shows which: three one-bit codes claim 3/2 of it,
    // lengths 1 and 2 fill only 3/4, and distance lengths 2 and 3 only 3/8. In the first set 'a'
    // and 'b' make a complete code, so only the absent symbol 256 is wrong.
    std::vector<int> no_eob = lengths_for({{'a', 1}, {'b', 1}}, 258);
    std::vector<int> over = lengths_for({{'a', 1}, {'b', 1}, {256, 1}}, 258);
    std::vector<int> incomplete = lengths_for({{'a', 1}, {256, 2}}, 258);
    std::vector<int> dist_over = lengths_for({{'a', 1}, {256, 1}, {257, 1}, {258, 1}, {259, 1}}, 260);
    std::vector<int> dist_incomplete = lengths_for({{'a', 1}, {256, 1}, {257, 2}, {258, 3}}, 259);
    // The first two cases carry no lengths, since the counts alone must decide. In the zero-run
    // case each symbol 18 with extra 127 stands for 138 zeros, so the second one reaches 276, past
    // the 258 lengths announced.
    const std::vector<Case> cases = {
        {"287 literal/length codes", 287, 1, {}, kInflateTooManyCodes},
        {"31 distance codes", 257, 31, {}, kInflateTooManyCodes},
        {"repeat with no previous length", 257, 1, {{16, 0}}, kInflateRepeatWithoutPrevious},
        {"zero run past the end", 257, 1, {{18, 127}, {18, 127}, {18, 127}}, kInflateRepeatTooLong},
        {"end of block without a code", 257, 1, seq_of(no_eob), kInflateNoEndOfBlock},
        {"literal/length lengths over-subscribed", 257, 1, seq_of(over), kInflateBadLiteralLengths},
        {"literal/length lengths incomplete", 257, 1, seq_of(incomplete), kInflateBadLiteralLengths},
        {"distance lengths over-subscribed", 257, 3, seq_of(dist_over), kInflateBadDistanceLengths},
        {"distance lengths incomplete", 257, 2, seq_of(dist_incomplete), kInflateBadDistanceLengths},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BitWriter w;
        write_dynamic_header(w, true, c.nlen, c.ndist, c.seq);
        w.put(0, 32);   // enough bits that nothing stops for lack of input
        EXPECT_EQ(decode(w.bytes, 8).status, c.status);
    }
}

TEST(Inflate, CodeLengthCodeChecks) {
    auto header = [](const std::vector<int>& cl) {
        BitWriter w;
        // Announces 257 literal/length codes, one distance code and all 19 code-length codes, as
        // these fields hold the count less 257, 1 and 4.
        w.put(1, 1), w.put(2, 2), w.put(0, 5), w.put(0, 5), w.put(19 - 4, 4);
        // Deflate sends these lengths in this order, while cl is indexed by symbol.
        static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        for (int i = 0; i < 19; ++i) w.put(cl[order[i]], 3);
        return w;
    };
    std::vector<int> over(19, 0);
    over[0] = over[1] = over[2] = 1;
    std::vector<int> incomplete(19, 0);
    // A lone one-bit code is refused here, although the dynamic block test accepts one for
    // distances.
    incomplete[0] = 1;
    EXPECT_EQ(decode(header(over).bytes, 8).status, kInflateBadCodeLengthCode);
    EXPECT_EQ(decode(header(incomplete).bytes, 8).status, kInflateBadCodeLengthCode);
    // No code-length codes at all is a complete (empty) code; the first length then
    // matches nothing: 15 bits later it is a bad code, and with fewer bits input runs out.
    BitWriter empty = header(std::vector<int>(19, 0));
    // A copy, so that the original stays short: its 17 + 19 * 3 = 74 bits leave at most six spare
    // bits in ten bytes, fewer than the 15 needed to call the code bad.
    BitWriter empty_long = empty;
    empty_long.put(0, 15);
    EXPECT_EQ(decode(empty_long.bytes, 8).status, kInflateBadCode);
    EXPECT_EQ(decode(empty.bytes, 8).status, kInflateInputShort);
}

TEST(Inflate, EveryTruncationOfAValidStreamIsInputShort) {
    Bytes text;
    // The raised byte at every seventh place makes the text repeat only after 140 bytes, not 20.
    for (int i = 0; i < 3000; ++i) text.push_back(uint8_t("the quick brown fox "[i % 20] + (i % 7 == 0)));
    const Bytes z = zlib_deflate_raw(text, 9);
    for (size_t cut = 0; cut < z.size(); ++cut) {
        const Bytes part(z.begin(), z.begin() + std::ptrdiff_t(cut));
        const Decoded d = decode(part, uint32_t(text.size()));
        ASSERT_EQ(d.status, kInflateInputShort) << "cut at " << cut;
        ASSERT_EQ(d.consumed, cut);
    }
    const Decoded whole = decode(z, uint32_t(text.size()));
    EXPECT_EQ(whole.status, kInflateOk);
    EXPECT_EQ(whole.out, text);
    EXPECT_EQ(whole.consumed, z.size());
    // Every capacity short of the size gives status 1.
    for (uint32_t cap : {0u, 1u, 100u, uint32_t(text.size() - 1)}) EXPECT_EQ(decode(z, cap).status, kInflateOutputFull);
}

TEST(Inflate, NearAndOverlappingMatchesInTheMiddleOfLongOutput) {
    // Far from both buffer ends matches are copied in several ways chosen by length and
    // distance; each pair here (a match, then one a step further back) must repeat the
    // earlier output byte for byte, overlaps included.
    static const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                           33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                           1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    auto put_match = [](BitWriter& w, uint32_t length, uint32_t distance) {
        int s = 28;
        while (kLengthBase[s] > length) --s;
        w.fixed(257 + s);
        // From s = 8 on, four symbols in a row share a width. Length 100 takes s = 22, base 99,
        // with (22 - 4) / 4 = 4 extra bits holding 1. Length 258 has its own symbol without extra
        // bits.
        const int length_extra = s < 8 || s == 28 ? 0 : (s - 4) / 4;
        w.put(length - kLengthBase[s], length_extra);
        int d = 29;
        while (kDistBase[d] > distance) --d;
        w.put_code(uint32_t(d), 5);
        // Distance 200 takes d = 15, base 193, with (15 - 2) / 2 = 6 extra bits holding 7.
        w.put(distance - kDistBase[d], d < 4 ? 0 : (d - 2) / 2);
    };
    for (uint32_t distance : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 10u, 15u, 16u, 17u, 20u, 31u, 32u, 33u, 40u, 64u, 200u}) {
        for (uint32_t length : {3u, 4u, 5u, 7u, 8u, 9u, 16u, 17u, 21u, 32u, 33u, 100u, 258u}) {
            SCOPED_TRACE(testing::Message() << "distance " << distance << ", length " << length);
            BitWriter w;
            w.put(1, 1), w.put(1, 2);
            Bytes expected;
            auto literal = [&](uint8_t b) { w.fixed(b), expected.push_back(b); };
            auto match = [&](uint32_t len, uint32_t dist) {
                put_match(w, len, dist);
                // Copying byte by byte against the growing size gives the overlap rule: when dist
                // is below len, later bytes come from earlier ones of the same match.
                for (uint32_t i = 0; i < len; ++i) expected.push_back(expected[expected.size() - dist]);
            };
            // As 73 is odd, the 256 literals are all different, so a copy from the wrong place
            // shows. They also cover the longest reach, 201.
            for (uint32_t i = 0; i < 256; ++i) literal(uint8_t(i * 73 + 5));
            match(length, distance);
            match(length, distance + 1);
            // Keeps the matches well away from the end of both input and output.
            for (uint32_t i = 0; i < 400; ++i) literal(uint8_t(i * 29 + 1));
            w.fixed(256);
            const Decoded d = decode(w.bytes, uint32_t(expected.size()));
            ASSERT_EQ(d.status, kInflateOk);
            ASSERT_EQ(d.out, expected);
        }
    }
}
