// Our compressor's streams decoded by zlib (as an oracle, through its API) and by our own
// decoder: every one must give back its input byte for byte.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "slim/deflate.h"
#include "slim/deflate_parts.h"
#include "slim/inflate.h"
#include "slim/zip_archive.h"
#include "slim_test_util.h"

namespace fs = std::filesystem;

namespace {

// zlib's reading of a raw stream; `consumed` tells whether it read the stream to its last byte.
bool zlib_inflate(const Bytes& stream, size_t size, Bytes& out, bool& consumed_all) {
    z_stream z{};
    inflateInit2(&z, -15);
    out.assign(size + 1, 0);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int ret = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    consumed_all = z.avail_in == 0;
    inflateEnd(&z);
    return ret == Z_STREAM_END;
}

// Compresses `input` at `level` and has both decoders check the stream; a failure names `what`.
void round_trip(const Bytes& input, int level, const std::string& what) {
    const Bytes stream = deflate_raw(input, level);
    ASSERT_FALSE(stream.empty()) << what;
    ASSERT_LE(stream.size(), deflate_raw_bound(input.size())) << what;
    Bytes back;
    bool consumed_all = false;
    ASSERT_TRUE(zlib_inflate(stream, input.size(), back, consumed_all)) << what << ": zlib refuses the stream";
    ASSERT_TRUE(consumed_all) << what << ": bytes after the final block";
    ASSERT_TRUE(back == input) << what << ": zlib decodes other bytes";

    Bytes ours(input.size());
    uint32_t out_len = uint32_t(input.size()), in_len = uint32_t(stream.size());
    ASSERT_EQ(inflate_raw(ours.data(), &out_len, stream.data(), &in_len), kInflateOk) << what;
    ASSERT_EQ(out_len, input.size()) << what;
    ASSERT_EQ(in_len, stream.size()) << what;
    ASSERT_TRUE(ours == input) << what << ": inflate_raw decodes other bytes";
}

// Inputs of many kinds; the kind is picked by `kind`.
Bytes make_input(std::mt19937& rng, int kind, size_t size) {
    Bytes b(size);
    switch (kind) {
    case 0:   // noise
        for (auto& c : b) c = uint8_t(rng());
        break;
    case 1: {   // text from a skewed vocabulary
        std::vector<std::string> vocab;
        for (int i = 0; i < 300; ++i) {
            std::string w;
            for (int k = 0, n = 1 + int(rng() % 9); k < n; ++k) w.push_back(char('a' + rng() % 26));
            vocab.push_back(w + (rng() % 8 == 0 ? ",\n" : " "));
        }
        size_t i = 0;
        while (i < size) {
            const double u = double(rng()) / 4294967296.0;
            for (char c : vocab[size_t(u * u * u * 299)])
                if (i < size) b[i++] = uint8_t(c);
        }
        break;
    }
    case 2:   // binary records: counters, floats, small codes
        for (size_t i = 0; i + 12 <= size; i += 12) {
            const uint32_t counter = uint32_t(i / 12 * 3);
            const float f = std::sin(float(i) * 0.001f) * 500.0f;
            const uint32_t code = rng() % 16;
            std::memcpy(&b[i], &counter, 4);
            std::memcpy(&b[i + 4], &f, 4);
            std::memcpy(&b[i + 8], &code, 4);
        }
        break;
    case 3:   // long runs of few values: distance-1 matches, the longest lengths
        for (size_t i = 0; i < size;) {
            const uint8_t v = uint8_t(rng() % 3);
            for (size_t n = rng() % 2000; n-- > 0 && i < size;) b[i++] = v;
        }
        break;
    case 4: {   // a block of noise repeated at distances around the window's edge
        const size_t period = 32760 + rng() % 16;
        for (size_t i = 0; i < size; ++i) b[i] = i < period ? uint8_t(rng()) : b[i - period];
        break;
    }
    case 5:   // skewed bytes: literal codes up to the longest lengths
        for (auto& c : b) {
            uint32_t r = rng();
            int k = 0;
            while ((r & 1) && k < 24) r >>= 1, ++k;
            c = uint8_t(k);
        }
        break;
    case 6:   // three-byte repeats and near repeats: short matches at all distances
        for (size_t i = 0; i < size; ++i)
            b[i] = (i >= 3 && rng() % 4 != 0) ? b[i - 3 - rng() % 64 * 3 % (i - 2)] : uint8_t(rng() % 32);
        break;
    default: {   // pieces of all the others, so that statistics change within a stream
        size_t i = 0;
        while (i < size) {
            const size_t n = std::min(size - i, size_t(1 + rng() % 20000));
            const Bytes part = make_input(rng, int(rng() % 7), n);
            std::copy(part.begin(), part.end(), b.begin() + long(i));
            i += n;
        }
    }
    }
    return b;
}

constexpr int kKinds = 8;

}  // namespace

TEST(DeflateDifferential, ThousandsOfInputsOfEveryKindComeBack) {
    std::mt19937 rng(2024);
    int cases = 0;
    for (int i = 0; i < 2400; ++i) {
        const int kind = i % kKinds;
        const size_t size = (i % 50 == 0) ? 60000 + rng() % 100000 : (i % 5 == 0) ? rng() % 20000 : rng() % 3000;
        const Bytes input = make_input(rng, kind, size);
        const int level = int(rng() % 10);
        round_trip(input, level, "case " + std::to_string(i) + " kind " + std::to_string(kind) + " size " +
                                     std::to_string(size) + " level " + std::to_string(level));
        if (HasFatalFailure()) return;
        ++cases;
    }
    EXPECT_EQ(cases, 2400);
}

// Sizes at the edges that matter: tiny inputs, the hash's four bytes, a stored block's
// 65,535 bytes, the window's 32 KB, a segment and a full buffer of items.
TEST(DeflateDifferential, SizesAtTheEdges) {
    std::mt19937 rng(77);
    const size_t sizes[] = {0,     1,     2,     3,     4,     5,     6,     7,     8,      9,      257,
                            258,   259,   260,   4095,  4096,  4097,  32767, 32768, 32769,  65534,  65535,
                            65536, 65537, 65536 * 2 + 1, 131070, 262144 + 3};
    for (size_t size : sizes) {
        for (int kind : {0, 1, 3}) {
            const Bytes input = make_input(rng, kind, size);
            for (int level : {0, 1, 6, 9}) {
                round_trip(input, level, "size " + std::to_string(size) + " kind " + std::to_string(kind) + " level " +
                                             std::to_string(level));
                if (HasFatalFailure()) return;
            }
        }
    }
}

// Each document's every entry, decoded, and each bare RIFF document whole.
TEST(DeflateDifferential, RealDocumentEntriesComeBack) {
    const char* dir = std::getenv("TOVRIN_REAL_CDR_DIR");
    if (dir == nullptr || *dir == 0 || !fs::is_directory(dir)) GTEST_SKIP() << "TOVRIN_REAL_CDR_DIR not set";
    int entries = 0;
    for (const auto& item : fs::directory_iterator(dir)) {
        if (item.path().extension() != ".cdr") continue;
        const Bytes file = read_file(item.path().string());
        ZipArchive zip;
        std::vector<std::pair<std::string, Bytes>> inputs;
        if (zip.open(file).ok) {
            for (const ZipEntry& e : zip.entries) inputs.emplace_back(e.raw_name, zip.read_entry(e.name));
        } else {
            inputs.emplace_back("whole file", file);
        }
        for (const auto& [name, content] : inputs) {
            for (int level : {1, 6, 9}) {
                round_trip(content, level,
                           item.path().filename().string() + " " + name + " level " + std::to_string(level));
                if (HasFatalFailure()) return;
            }
            ++entries;
        }
    }
    EXPECT_GT(entries, 0);
}

// Parts compressed apart and joined make one stream that zlib and our decoder read back whole,
// whatever the part sizes (down to empty parts) and levels.
TEST(DeflateDifferential, PartsJoinIntoOneStream) {
    std::mt19937 rng(31);
    for (int i = 0; i < 120; ++i) {
        const Bytes input = make_input(rng, i % kKinds, rng() % (i % 10 == 0 ? 400000 : 60000));
        const int level = int(rng() % 10);
        Bytes stream;
        for (size_t at = 0;;) {
            const size_t n = std::min<size_t>(input.size() - at, i % 3 == 0 ? rng() % 70000 : rng() % 9000);
            const bool last = at + n == input.size() && (i % 4 != 0 || rng() % 2 == 0);
            Bytes part(deflate_raw_bound(n));
            const DeflateResult r = deflate_raw_part_into({input.data() + at, n}, part, last, level);
            ASSERT_TRUE(r.ok) << i;
            stream.insert(stream.end(), part.begin(), part.begin() + std::ptrdiff_t(r.size));
            at += n;
            if (last) break;
        }
        Bytes back;
        bool consumed_all = false;
        ASSERT_TRUE(zlib_inflate(stream, input.size(), back, consumed_all)) << "case " << i;
        ASSERT_TRUE(consumed_all) << "case " << i;
        ASSERT_TRUE(back == input) << "case " << i;
        Bytes ours(input.size());
        uint32_t out_len = uint32_t(input.size()), in_len = uint32_t(stream.size());
        ASSERT_EQ(inflate_raw(ours.data(), &out_len, stream.data(), &in_len), kInflateOk) << "case " << i;
        ASSERT_TRUE(ours == input && in_len == stream.size()) << "case " << i;
    }
}

// A large input in parts on several threads, handed out in order: one stream that zlib reads
// back whole, the same whatever the thread count; parts of noise go stored, text is deflated.
TEST(DeflateDifferential, InPartsOnSeveralThreads) {
    std::mt19937 rng(5150);
    Bytes input;
    for (int k = 0; k < 7; ++k) {
        const Bytes piece = make_input(rng, k % 2 == 0 ? 0 : 1, kDeflatePartSize / 2 + rng() % kDeflatePartSize);
        input.insert(input.end(), piece.begin(), piece.end());
    }
    Bytes first;
    for (unsigned threads : {1u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        Bytes stream;
        size_t pieces = 0;
        const DeflatePartsResult r = deflate_in_parts(input, [&](std::span<const uint8_t> piece) {
            stream.insert(stream.end(), piece.begin(), piece.end());
            ++pieces;
            return true;
        }, threads);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.size, stream.size());
        EXPECT_EQ(pieces, (input.size() + kDeflatePartSize - 1) / kDeflatePartSize);
        EXPECT_LT(stream.size(), input.size());
        Bytes back;
        bool consumed_all = false;
        ASSERT_TRUE(zlib_inflate(stream, input.size(), back, consumed_all));
        EXPECT_TRUE(consumed_all);
        ASSERT_TRUE(back == input);
        if (first.empty()) first = stream;
        EXPECT_TRUE(stream == first);
    }
    // A writer that refuses stops everything, and says so.
    size_t calls = 0;
    const DeflatePartsResult stopped = deflate_in_parts(input, [&](std::span<const uint8_t>) { return ++calls < 2; }, 4);
    EXPECT_FALSE(stopped.ok);
    EXPECT_TRUE(stopped.write_failed);
    EXPECT_EQ(calls, 2u);
    // An empty input is one empty stream.
    Bytes empty_stream;
    ASSERT_TRUE(deflate_in_parts({}, [&](std::span<const uint8_t> p) {
        empty_stream.assign(p.begin(), p.end());
        return true;
    }, 4).ok);
    Bytes none;
    bool all = false;
    EXPECT_TRUE(zlib_inflate(empty_stream, 0, none, all) && none.empty());
}
