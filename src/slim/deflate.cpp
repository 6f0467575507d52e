// Raw DEFLATE compressor.
//
// How it works, in short:
// - The whole input is in memory, so matches are searched in it directly. Hash chains find
//   them: a table leads from the hash of the next four bytes to the latest position with that
//   hash, and each position to the one before it with the same hash, as far back as the
//   32 KB window reaches. A second table keeps the latest position of each three-byte hash,
//   for three-byte matches close by.
// - The parse is lazy: before a match is taken, the position one byte on is searched too, and
//   when it has a longer match the first byte goes as a literal. Long matches are taken at once.
//   Where hundreds of positions in a row found no match, the search looks at ever fewer of them
//   until one does: data that does not compress goes several times faster.
// - Items (literals, and length/distance pairs) gather in a buffer, with the counts of their
//   symbols, in segments of a few thousand. At the end of each segment the entropy of the
//   counts estimates how many bits coding the segment apart would save; when that is more than
//   a block header costs, the block ends before the segment. A block also ends when the buffer
//   is full.
// - Each block is written in whichever of the three forms takes fewest bits, counted exactly
//   before writing: stored, the fixed code, or its own length-limited Huffman code.
#include "slim/deflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "slim/deflate_codes.h"
#include "slim/deflate_format.h"

namespace {

constexpr uint32_t kWindow = 32768;
constexpr uint32_t kMinMatch = 3;
constexpr uint32_t kMaxMatch = 258;
constexpr int kMaxHashBits = 15;
// Three-byte matches pay only close by, so their table can stay small enough to be quick.
constexpr int kMaxShortHashBits = 13;

constexpr int kLitLenSymbols = 286;
constexpr int kDistSymbols = 30;
constexpr int kCodeLenSymbols = 19;
constexpr uint32_t kEndOfBlock = 256;

constexpr uint32_t kSegmentItems = 4096;
// After this many literals in a row the parse looks for matches less often, skipping up to
// kMaxSkip positions between looks.
constexpr size_t kSparseAfter = 256;
constexpr size_t kMaxSkip = 31;
constexpr uint32_t kMaxBlockItems = 65536;
// About what a block header costs, with a margin for the entropy estimate's optimism on
// small segments.
constexpr double kSplitGainBits = 512;

// How hard each level searches: a match of `lazy` bytes or more is taken without looking one
// byte on; at `good` bytes that look walks a quarter of the chain; a match of `nice` bytes
// ends the search; `chain` is the most earlier positions looked at per search.
struct LevelParams {
    uint32_t good, lazy, nice, chain;
};
constexpr LevelParams kLevels[10] = {
    {0, 0, 0, 0},   // stored only
    {4, 4, 8, 4},       {4, 5, 16, 8},      {4, 6, 32, 16},       {4, 8, 32, 24},        {4, 16, 64, 32},
    {4, 16, 128, 64},   {8, 32, 128, 256},  {32, 128, 258, 1024}, {32, 258, 258, 4096},
};

// The length symbol (0-28, to be added to 257) of each match length.
constexpr auto kLengthSymbol = [] {
    std::array<uint8_t, kMaxMatch + 1> t{};
    for (int s = 0; s < 29; ++s)
        for (uint32_t len = kLengthBase[s]; len <= kMaxMatch && (s == 28 || len < kLengthBase[s + 1]); ++len)
            t[len] = uint8_t(s);
    return t;
}();

inline uint32_t distance_symbol(uint32_t distance) {
    const uint32_t d = distance - 1;
    if (d < 4) return d;
    const uint32_t top = uint32_t(std::bit_width(d)) - 1;   // 2..14
    return 2 * top + ((d >> (top - 1)) & 1);
}

// Little-endian loads and stores; the compiler makes single moves of them.
inline uint32_t load32(const uint8_t* p) {
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint64_t load64(const uint8_t* p) {
    if constexpr (std::endian::native == std::endian::little) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }
    return uint64_t(load32(p)) | uint64_t(load32(p + 4)) << 32;
}

inline void store64(uint8_t* p, uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, 8);
        return;
    }
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}

// ---------------------------------------------------------------------------
// Items and their symbol counts.

// A literal is its byte (below 256); a match is length << 16 | distance.
using Item = uint32_t;
inline Item match_item(uint32_t length, uint32_t distance) { return length << 16 | distance; }
inline bool is_literal(Item item) { return item < 256; }
inline uint32_t item_length(Item item) { return item >> 16; }
inline uint32_t item_distance(Item item) { return item & 0xFFFF; }

struct SymbolCounts {
    uint32_t litlen[kLitLenSymbols];
    uint32_t dist[kDistSymbols];

    void add(const SymbolCounts& other) {
        for (int s = 0; s < kLitLenSymbols; ++s) litlen[s] += other.litlen[s];
        for (int s = 0; s < kDistSymbols; ++s) dist[s] += other.dist[s];
    }
};

// f·log2(f) for the small counts that make up most of a block's, looked up: the estimates
// below take thousands of them per segment.
constexpr uint32_t kCountLogs = 4096;
const double* count_logs() {
    static const std::vector<double> table = [] {
        std::vector<double> t(kCountLogs);
        for (uint32_t f = 1; f < kCountLogs; ++f) t[f] = double(f) * std::log2(double(f));
        return t;
    }();
    return table.data();
}
inline double f_log2_f(uint32_t f, const double* logs) {
    return f < kCountLogs ? logs[f] : double(f) * std::log2(double(f));
}

// Bits of n·log2(n) - sum of f·log2(f): what an ideal code for these counts would take.
// `a` and `b` are added together first.
double entropy_bits(const uint32_t* a, const uint32_t* b, int n) {
    const double* const logs = count_logs();
    uint64_t total = 0;
    double sum = 0;
    for (int s = 0; s < n; ++s) {
        const uint32_t f = a[s] + (b ? b[s] : 0);
        total += f;
        sum += f_log2_f(f, logs);
    }
    return total == 0 ? 0 : double(total) * std::log2(double(total)) - sum;
}

// Estimated bits of the symbols, from the counts of the block so far: whether a three-byte match
// pays depends on what its three literals would cost.
struct SymbolCosts {
    float literal[256];
    float length3;   // the length symbol of a three-byte match
    float dist[kDistSymbols];   // with the extra bits
};

void estimate_costs(const SymbolCounts& c, SymbolCosts& costs) {
    // A symbol not seen yet is taken to be rarer than any seen.
    const double* const logs = count_logs();
    auto cost = [logs](uint32_t f, double log_total) {
        const double log_f = f == 0 ? -1.0 : f < kCountLogs ? logs[f] / double(f) : std::log2(double(f));
        return float(log_total - log_f);
    };
    uint64_t total = 0;
    for (uint32_t f : c.litlen) total += f;
    const double log_litlen = std::log2(double(total) + 1);
    for (int s = 0; s < 256; ++s) costs.literal[s] = cost(c.litlen[s], log_litlen);
    costs.length3 = cost(c.litlen[257], log_litlen);
    total = 0;
    for (uint32_t f : c.dist) total += f;
    const double log_dist = std::log2(double(total) + 1);
    for (int s = 0; s < kDistSymbols; ++s) costs.dist[s] = cost(c.dist[s], log_dist) + kDistExtra[s];
}

// Before any counts: about what the fixed code takes.
void initial_costs(SymbolCosts& costs) {
    for (float& c : costs.literal) c = 8;
    costs.length3 = 7;
    for (int s = 0; s < kDistSymbols; ++s) costs.dist[s] = 5 + kDistExtra[s];
}

// Bits an ideal code would save by coding `b` apart from `a` (never negative).
double split_gain(const SymbolCounts& a, const SymbolCounts& b) {
    return entropy_bits(a.litlen, b.litlen, kLitLenSymbols) - entropy_bits(a.litlen, nullptr, kLitLenSymbols) -
           entropy_bits(b.litlen, nullptr, kLitLenSymbols) + entropy_bits(a.dist, b.dist, kDistSymbols) -
           entropy_bits(a.dist, nullptr, kDistSymbols) - entropy_bits(b.dist, nullptr, kDistSymbols);
}

// ---------------------------------------------------------------------------
// Bits out.

// Bits are gathered least significant first in a 64-bit word and written in whole bytes. Room
// for a block is made (or found missing) before the block is written.
struct BitOutput {
    uint8_t* begin;
    uint8_t* pos;
    uint8_t* end;
    std::vector<uint8_t>* growable;   // grown on demand when not null
    size_t max_size;                  // what growing never needs to pass
    uint64_t bits = 0;
    unsigned count = 0;   // at most 7 after a flush

    void put(uint64_t value, unsigned n) {
        bits |= value << count;
        count += n;
    }
    // Writes the whole bytes gathered. Leaves at least 57 bits free.
    void flush() {
        if (end - pos >= 8) {
            store64(pos, bits);
            pos += count >> 3;
            bits >>= count & ~7u;
            count &= 7;
        } else {
            for (; count >= 8; count -= 8, bits >>= 8) *pos++ = uint8_t(bits);
        }
    }
    // Pads to a byte boundary.
    void align() {
        flush();
        if (count > 0) *pos++ = uint8_t(bits);
        bits = 0;
        count = 0;
    }
    // Room for `more` bits beyond those pending; false when there is none to be had.
    bool make_room(uint64_t more) {
        const uint64_t bytes = (count + more + 7) / 8;
        if (uint64_t(end - pos) >= bytes) return true;
        if (growable == nullptr) return false;
        const size_t used = size_t(pos - begin);
        const size_t wanted = std::max<size_t>(used + bytes, std::min(2 * growable->size(), max_size));
        growable->resize(wanted);
        begin = growable->data();
        pos = begin + used;
        end = begin + wanted;
        return true;
    }
};

// ---------------------------------------------------------------------------
// Block codes.

struct BlockCode {
    uint8_t litlen_lengths[kLitLenSymbols];
    uint16_t litlen_codes[kLitLenSymbols];
    uint8_t dist_lengths[kDistSymbols];
    uint16_t dist_codes[kDistSymbols];
};

const BlockCode& fixed_code() {
    static const BlockCode code = [] {
        BlockCode c{};
        for (int s = 0; s < kLitLenSymbols; ++s) c.litlen_lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        for (auto& l : c.dist_lengths) l = 5;
        // The fixed literal/length code is defined over 288 symbols; the last two are never used,
        // but their lengths give the others their codes.
        uint8_t lengths[288];
        uint16_t codes[288];
        std::copy(std::begin(c.litlen_lengths), std::end(c.litlen_lengths), lengths);
        lengths[286] = lengths[287] = 8;
        reversed_canonical_codes(lengths, codes);
        std::copy(codes, codes + kLitLenSymbols, c.litlen_codes);
        reversed_canonical_codes(c.dist_lengths, c.dist_codes);
        return c;
    }();
    return code;
}

// The code lengths of a dynamic block as the header sends them: run-length coded with the
// code-length alphabet, which has a Huffman code of its own.
struct DynamicHeader {
    int litlen_count;   // HLIT + 257
    int dist_count;     // HDIST + 1
    int codelen_count;  // HCLEN + 4
    uint8_t codelen_lengths[kCodeLenSymbols];
    uint16_t codelen_codes[kCodeLenSymbols];
    int run_count;
    uint8_t run_symbols[kLitLenSymbols + kDistSymbols];
    uint8_t run_extra[kLitLenSymbols + kDistSymbols];
    uint64_t bits;   // the header after the three block header bits
};

constexpr uint8_t kCodeLenExtraBits[kCodeLenSymbols] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};

void make_dynamic_header(const BlockCode& code, DynamicHeader& h) {
    h.litlen_count = kLitLenSymbols;
    while (h.litlen_count > 257 && code.litlen_lengths[h.litlen_count - 1] == 0) --h.litlen_count;
    h.dist_count = kDistSymbols;
    while (h.dist_count > 1 && code.dist_lengths[h.dist_count - 1] == 0) --h.dist_count;

    // Both lists of lengths form one sequence; runs may cross from one into the other.
    uint8_t lengths[kLitLenSymbols + kDistSymbols];
    std::copy(code.litlen_lengths, code.litlen_lengths + h.litlen_count, lengths);
    std::copy(code.dist_lengths, code.dist_lengths + h.dist_count, lengths + h.litlen_count);
    const int total = h.litlen_count + h.dist_count;
    h.run_count = 0;
    auto emit = [&](int symbol, int extra) {
        h.run_symbols[h.run_count] = uint8_t(symbol);
        h.run_extra[h.run_count++] = uint8_t(extra);
    };
    for (int i = 0; i < total;) {
        const uint8_t len = lengths[i];
        int run = 1;
        while (i + run < total && lengths[i + run] == len) ++run;
        i += run;
        if (len == 0) {
            for (; run >= 11; run -= std::min(run, 138)) emit(18, std::min(run, 138) - 11);
            if (run >= 3) emit(17, run - 3), run = 0;
        } else {
            // A length once, then repeats of the previous length, 3 to 6 at a time.
            emit(len, 0), --run;
            for (; run >= 3; run -= std::min(run, 6)) emit(16, std::min(run, 6) - 3);
        }
        for (; run > 0; --run) emit(len, 0);
    }

    uint32_t freq[kCodeLenSymbols] = {};
    for (int i = 0; i < h.run_count; ++i) freq[h.run_symbols[i]]++;
    length_limited_code(freq, 7, h.codelen_lengths);
    reversed_canonical_codes(h.codelen_lengths, h.codelen_codes);
    h.codelen_count = kCodeLenSymbols;
    while (h.codelen_count > 4 && h.codelen_lengths[kCodeLenOrder[h.codelen_count - 1]] == 0) --h.codelen_count;

    h.bits = 5 + 5 + 4 + 3 * uint64_t(h.codelen_count);
    for (int s = 0; s < kCodeLenSymbols; ++s)
        h.bits += uint64_t(freq[s]) * (h.codelen_lengths[s] + kCodeLenExtraBits[s]);
}

void write_dynamic_header(BitOutput& out, const DynamicHeader& h) {
    out.put(h.litlen_count - 257, 5);
    out.put(h.dist_count - 1, 5);
    out.put(h.codelen_count - 4, 4);
    out.flush();
    for (int i = 0; i < h.codelen_count; ++i) {
        out.put(h.codelen_lengths[kCodeLenOrder[i]], 3);
        out.flush();
    }
    for (int i = 0; i < h.run_count; ++i) {
        const int s = h.run_symbols[i];
        out.put(h.codelen_codes[s], h.codelen_lengths[s]);
        out.put(h.run_extra[i], kCodeLenExtraBits[s]);
        out.flush();
    }
}

// Bits of the items' symbols and extra bits in a code.
uint64_t coded_bits(const SymbolCounts& counts, const BlockCode& code) {
    uint64_t bits = 0;
    for (int s = 0; s < kLitLenSymbols; ++s) bits += uint64_t(counts.litlen[s]) * code.litlen_lengths[s];
    for (int s = 0; s < kDistSymbols; ++s) bits += uint64_t(counts.dist[s]) * code.dist_lengths[s];
    for (int s = 0; s < 29; ++s) bits += uint64_t(counts.litlen[257 + s]) * kLengthExtra[s];
    for (int s = 0; s < kDistSymbols; ++s) bits += uint64_t(counts.dist[s]) * kDistExtra[s];
    return bits;
}

// Bits of `size` bytes in stored blocks (at most 65,535 bytes each), starting `count` bits
// into a byte.
uint64_t stored_bits(size_t size, unsigned count) {
    const uint64_t blocks = std::max<uint64_t>(1, (size + 65534) / 65535);
    const uint64_t first_header = 3 + (8 - (count + 3) % 8) % 8 + 32;
    return first_header + (blocks - 1) * 40 + 8 * uint64_t(size);
}

void write_stored(BitOutput& out, std::span<const uint8_t> data, bool final) {
    size_t done = 0;
    do {
        const size_t n = std::min<size_t>(65535, data.size() - done);
        const bool last = done + n == data.size();
        out.put(final && last ? 1 : 0, 1);
        out.put(0, 2);
        out.align();
        const uint8_t header[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)};
        std::memcpy(out.pos, header, 4);
        if (n > 0) std::memcpy(out.pos + 4, data.data() + done, n);
        out.pos += 4 + n;
        done += n;
    } while (done < data.size());
}

void write_items(BitOutput& out, std::span<const Item> items, const BlockCode& code) {
    // Each length's code and extra bits in one value.
    uint32_t length_bits[kMaxMatch + 1];
    uint8_t length_count[kMaxMatch + 1];
    for (uint32_t len = kMinMatch; len <= kMaxMatch; ++len) {
        const uint32_t s = kLengthSymbol[len];
        const uint32_t n = code.litlen_lengths[257 + s];
        length_bits[len] = code.litlen_codes[257 + s] | (len - kLengthBase[s]) << n;
        length_count[len] = uint8_t(n + kLengthExtra[s]);
    }
    for (const Item item : items) {
        if (is_literal(item)) {
            out.put(code.litlen_codes[item], code.litlen_lengths[item]);
        } else {
            const uint32_t len = item_length(item), dist = item_distance(item);
            out.put(length_bits[len], length_count[len]);
            const uint32_t s = distance_symbol(dist);
            const uint32_t n = code.dist_lengths[s];
            out.put(code.dist_codes[s] | (dist - kDistBase[s]) << n, n + kDistExtra[s]);
        }
        out.flush();
    }
    out.put(code.litlen_codes[kEndOfBlock], code.litlen_lengths[kEndOfBlock]);
    out.flush();
}

// Writes one block of items covering `data` in its cheapest form. False when the output has
// no room for it.
bool write_block(BitOutput& out, std::span<const Item> items, SymbolCounts counts, std::span<const uint8_t> data,
                 bool final) {
    counts.litlen[kEndOfBlock] = 1;
    BlockCode dynamic;
    length_limited_code(counts.litlen, 15, dynamic.litlen_lengths);
    length_limited_code(counts.dist, 15, dynamic.dist_lengths);
    DynamicHeader header;
    make_dynamic_header(dynamic, header);

    const uint64_t dynamic_bits = 3 + header.bits + coded_bits(counts, dynamic);
    const uint64_t fixed_bits = 3 + coded_bits(counts, fixed_code());
    const uint64_t stored = stored_bits(data.size(), out.count);
    const uint64_t best = std::min({dynamic_bits, fixed_bits, stored});
    if (!out.make_room(best)) return false;
    if (best == stored) {
        write_stored(out, data, final);
    } else if (best == fixed_bits) {
        out.put(final ? 1 : 0, 1);
        out.put(1, 2);
        write_items(out, items, fixed_code());
    } else {
        out.put(final ? 1 : 0, 1);
        out.put(2, 2);
        write_dynamic_header(out, header);
        reversed_canonical_codes(dynamic.litlen_lengths, dynamic.litlen_codes);
        reversed_canonical_codes(dynamic.dist_lengths, dynamic.dist_codes);
        write_items(out, items, dynamic);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Matches and the parse.

struct Match {
    uint32_t length = 0;   // 0: none
    uint32_t distance = 0;
};

// The working memory of one call, sized to the input so that a small one is quick to set up.
// Positions are kept as position + kWindow, so that 0 (empty) is never within reach.
struct Tables {
    int hash_shift, short_hash_shift;
    uint32_t window_mask;   // positions that share a slot of prev are a window apart
    std::vector<uint32_t> head;         // by hash of four bytes: the latest position
    std::vector<uint32_t> short_head;   // by hash of three bytes: the latest position
    std::vector<uint32_t> prev;         // by position: the one before with the same hash
    std::vector<Item> items;

    explicit Tables(size_t input_size) {
        const int bits = std::clamp(int(std::bit_width(input_size)), 8, kMaxHashBits);
        hash_shift = 32 - bits;
        short_hash_shift = 32 - std::min(bits, kMaxShortHashBits);
        const size_t window = std::min<size_t>(kWindow, std::bit_ceil(std::max<size_t>(input_size, 1)));
        window_mask = uint32_t(window - 1);
        head.resize(size_t(1) << bits);
        short_head.resize(size_t(1) << (32 - short_hash_shift));
        prev.resize(window);
        items.resize(std::min<size_t>(kMaxBlockItems, input_size + 1));
    }
    uint32_t hash4(const uint8_t* p) const { return (load32(p) * 0x9E3779B1u) >> hash_shift; }
    uint32_t hash3(const uint8_t* p) const { return ((load32(p) << 8) * 0x9E3779B1u) >> short_hash_shift; }
};

// Bytes equal at a and b, from `from` up to `max`.
inline uint32_t extend_match(const uint8_t* a, const uint8_t* b, uint32_t from, uint32_t max) {
    uint32_t len = from;
    while (len + 8 <= max) {
        const uint64_t x = load64(a + len) ^ load64(b + len);
        if (x != 0) return len + uint32_t(std::countr_zero(x)) / 8;
        len += 8;
    }
    while (len < max && a[len] == b[len]) ++len;
    return len;
}

struct Compressor {
    const uint8_t* in;
    size_t size;
    LevelParams params;
    BitOutput& out;
    Tables& t;
    bool last_part = true;   // the input ends the stream
    size_t next_insert = 0;   // positions before it are in the hash tables (those that can be)

    // The items buffer holds the block so far, then the segment being parsed.
    uint32_t block_items = 0, segment_items = 0;
    size_t block_start = 0, segment_start = 0, parsed = 0;   // input positions
    SymbolCounts block_counts{}, segment_counts{};
    SymbolCosts costs{};
    bool out_of_room = false;

    void insert(size_t p) {
        const uint32_t key = uint32_t(p) + kWindow;
        const uint32_t h = t.hash4(in + p);
        t.prev[p & t.window_mask] = t.head[h];
        t.head[h] = key;
        t.short_head[t.hash3(in + p)] = key;
    }

    void insert_until(size_t end) {
        const size_t stop = std::min(end, size >= 3 ? size - 3 : 0);
        for (size_t p = next_insert; p < stop; ++p) insert(p);
        next_insert = std::max(next_insert, end);
    }

    // The longest match at `p` longer than `beat` bytes, among up to `chain` earlier positions.
    // Enters p in the tables; the positions before it must be in already.
    Match find(size_t p, uint32_t beat, uint32_t chain) {
        next_insert = p + 1;
        if (p + 4 > size) return {};
        const uint8_t* const cur = in + p;
        const uint32_t key = uint32_t(p) + kWindow;
        const uint32_t h = t.hash4(cur);
        uint32_t cand = t.head[h];
        t.prev[p & t.window_mask] = cand;
        t.head[h] = key;
        const uint32_t h3 = t.hash3(cur);
        const uint32_t short_cand = t.short_head[h3];
        t.short_head[h3] = key;

        const uint32_t max = uint32_t(std::min<size_t>(kMaxMatch, size - p));
        const uint32_t reach = key - kWindow;   // candidates must lie above: distance < kWindow
        uint32_t best = std::max(beat, kMinMatch), best_distance = 0;
        if (best < max) {
            while (cand > reach && chain-- > 0) {
                const uint8_t* const m = in + (cand - kWindow);
                // The byte that would make it longer first, then the four that start it.
                if (load32(m + best - 3) == load32(cur + best - 3) && load32(m) == load32(cur)) {
                    const uint32_t len = extend_match(m, cur, 4, max);
                    if (len > best) {
                        best = len;
                        best_distance = key - cand;
                        if (len >= params.nice || len == max) break;
                    }
                }
                cand = t.prev[(cand - kWindow) & t.window_mask];
            }
        }
        if (best_distance != 0) return {best, best_distance};
        if (beat < kMinMatch && short_cand > reach) {
            const uint8_t* const m = in + (short_cand - kWindow);
            const uint32_t distance = key - short_cand;
            if (m[0] == cur[0] && m[1] == cur[1] && m[2] == cur[2] &&
                costs.length3 + costs.dist[distance_symbol(distance)] <
                    costs.literal[cur[0]] + costs.literal[cur[1]] + costs.literal[cur[2]])
                return {kMinMatch, distance};
        }
        return {};
    }

    void add_literal(uint8_t byte) {
        t.items[block_items + segment_items++] = byte;
        segment_counts.litlen[byte]++;
        parsed += 1;
        if (segment_items == kSegmentItems) end_segment();
    }

    // `n` literals from in[pos] on, as add_literal would add them one by one.
    void add_literals(size_t pos, size_t n) {
        while (n > 0 && !out_of_room) {
            const size_t batch = std::min<size_t>(n, kSegmentItems - segment_items);
            Item* const items = t.items.data() + block_items + segment_items;
            for (size_t k = 0; k < batch; ++k) {
                const uint8_t byte = in[pos + k];
                items[k] = byte;
                segment_counts.litlen[byte]++;
            }
            segment_items += uint32_t(batch);
            parsed += batch;
            pos += batch;
            n -= batch;
            if (segment_items == kSegmentItems) end_segment();
        }
    }

    void add_match(Match m) {
        t.items[block_items + segment_items++] = match_item(m.length, m.distance);
        segment_counts.litlen[257 + kLengthSymbol[m.length]]++;
        segment_counts.dist[distance_symbol(m.distance)]++;
        parsed += m.length;
        if (segment_items == kSegmentItems) end_segment();
    }

    // Writes the first `items` items, which cover input [from, to).
    void output_block(uint32_t items, size_t from, size_t to, const SymbolCounts& counts, bool final) {
        if (!write_block(out, {t.items.data(), items}, counts, {in + from, to - from}, final)) out_of_room = true;
    }

    void end_segment() {
        if (block_items > 0 && split_gain(block_counts, segment_counts) > kSplitGainBits) {
            output_block(block_items, block_start, segment_start, block_counts, false);
            std::memmove(t.items.data(), t.items.data() + block_items, segment_items * sizeof(Item));
            block_items = segment_items;
            block_counts = segment_counts;
            block_start = segment_start;
        } else {
            block_items += segment_items;
            block_counts.add(segment_counts);
        }
        estimate_costs(block_counts, costs);
        segment_items = 0;
        segment_counts = {};
        segment_start = parsed;
        if (block_items + kSegmentItems > kMaxBlockItems) {
            output_block(block_items, block_start, parsed, block_counts, false);
            block_items = 0;
            block_counts = {};
            block_start = parsed;
        }
    }

    void parse() {
        initial_costs(costs);
        size_t pos = 0;
        size_t misses = 0;   // literals in a row for which no match was found
        Match cur = find(0, 0, params.chain);
        while (pos < size && !out_of_room) {
            if (cur.length == 0) {
                add_literal(in[pos++]);
                // Deep into a stretch without matches (data compressed or encrypted already),
                // positions are searched ever more sparsely: a match found ends the stretch.
                if (++misses > kSparseAfter) {
                    const size_t skip = std::min({(misses - kSparseAfter) / 32, kMaxSkip, size - pos});
                    add_literals(pos, skip);
                    pos += skip;
                    misses += skip;
                }
                cur = find(pos, 0, params.chain);
                continue;
            }
            misses = 0;
            if (cur.length < params.lazy) {
                const uint32_t chain = cur.length >= params.good ? params.chain / 4 : params.chain;
                const Match next = find(pos + 1, cur.length, chain);
                if (next.length > cur.length) {
                    add_literal(in[pos++]);
                    cur = next;
                    continue;
                }
            }
            add_match(cur);
            pos += cur.length;
            insert_until(pos);
            cur = find(pos, 0, params.chain);
        }
        if (out_of_room) return;
        if (segment_items > 0) end_segment();
        if (out_of_room) return;
        output_block(block_items, block_start, size, block_counts, last_part);
        if (out_of_room || last_part) return;
        // A part that does not end the stream ends on a byte boundary: an empty stored block.
        if (!out.make_room(stored_bits(0, out.count))) {
            out_of_room = true;
            return;
        }
        write_stored(out, {}, false);
    }
};

// Stored blocks always end on a byte boundary, so a part of them needs nothing more.
bool write_stored_stream(BitOutput& out, std::span<const uint8_t> input, bool last_part) {
    if (!out.make_room(stored_bits(input.size(), 0))) return false;
    write_stored(out, input, last_part);
    return true;
}

DeflateResult compress(std::span<const uint8_t> input, BitOutput& out, int level, bool last_part = true) {
    DeflateResult r;
    if (level < 0 || level > 9) {
        r.error = u"compression level outside 0-9";
        return r;
    }
    if (input.size() > kDeflateMaxInput) {
        r.error = u"input over 4 GiB - 64 KiB";
        return r;
    }
    bool fits = true;
    try {
        if (level == 0) {
            fits = write_stored_stream(out, input, last_part);
        } else {
            Tables tables(input.size());
            Compressor c{input.data(), input.size(), kLevels[level], out, tables, last_part};
            c.parse();
            fits = !c.out_of_room;
        }
    } catch (const std::bad_alloc&) {
        r.error = u"out of memory";
        return r;
    }
    if (!fits) {
        r.output_full = true;
        r.error = u"compressed data larger than the room for it";
        return r;
    }
    out.align();
    r.ok = true;
    r.size = size_t(out.pos - out.begin);
    return r;
}

}  // namespace

size_t deflate_raw_bound(size_t input_size) {
    // Every block costs at most its stored form: 5 header bytes per 65,535 bytes and one
    // byte's padding. Blocks other than the last cover at least kSegmentItems bytes, and a
    // last empty block may follow a full one.
    // A part that does not end the stream adds one empty stored block.
    const size_t blocks = input_size / kSegmentItems + 2;
    return input_size + 5 * (input_size / 65535 + blocks) + blocks + 8 + 5;
}

DeflateResult deflate_raw_into(std::span<const uint8_t> input, std::span<uint8_t> output, int level) {
    BitOutput out{output.data(), output.data(), output.data() + output.size(), nullptr, output.size()};
    return compress(input, out, level);
}

DeflateResult deflate_raw_part_into(std::span<const uint8_t> input, std::span<uint8_t> output, bool last_part, int level) {
    BitOutput out{output.data(), output.data(), output.data() + output.size(), nullptr, output.size()};
    return compress(input, out, level, last_part);
}

std::vector<uint8_t> deflate_raw(std::span<const uint8_t> input, int level) {
    try {
        std::vector<uint8_t> bytes(std::min<size_t>(deflate_raw_bound(input.size()), input.size() / 4 + 1024));
        BitOutput out{bytes.data(), bytes.data(), bytes.data() + bytes.size(), &bytes, deflate_raw_bound(input.size())};
        const DeflateResult r = compress(input, out, level);
        if (!r.ok) return {};
        bytes.resize(r.size);
        return bytes;
    } catch (const std::bad_alloc&) {
        return {};
    }
}
