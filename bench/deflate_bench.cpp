// deflate_raw against zlib and libdeflate, both at level 6, by turns in one process: on every
// entry of the real documents (TOVRIN_REAL_CDR_DIR, decoded), and on generated text, binary
// records and a RIFF-like document stream. Goal: output at most 1 % larger than zlib's
// (size_vs_zlib <= 1.01) and at least zlib's speed (speed_vs_zlib >= 1).
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "slim/deflate.h"
#include "slim/zip_archive.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr int kLevel = 6;

void append(Bytes& b, const void* p, size_t n) {
    const auto* q = static_cast<const uint8_t*>(p);
    b.insert(b.end(), q, q + n);
}
template <class T>
void append_value(Bytes& b, T v) {
    append(b, &v, sizeof v);
}

std::vector<std::string> make_vocabulary(std::mt19937& rng, int words) {
    std::vector<std::string> v;
    for (int i = 0; i < words; ++i) {
        std::string w;
        for (int k = 0, n = 1 + int(rng() % 10); k < n; ++k) w.push_back(char('a' + rng() % 26));
        v.push_back(w);
    }
    return v;
}

// A word of a vocabulary, the common ones far more often.
const std::string& pick_word(std::mt19937& rng, const std::vector<std::string>& v) {
    const double u = std::uniform_real_distribution<double>(0, 1)(rng);
    return v[size_t(std::pow(u, 4) * double(v.size() - 1))];
}

// Text: words, punctuation, line breaks and numbers.
Bytes make_text(size_t size) {
    std::mt19937 rng(11);
    const auto vocabulary = make_vocabulary(rng, 3000);
    Bytes b;
    while (b.size() < size) {
        const std::string& w = pick_word(rng, vocabulary);
        append(b, w.data(), w.size());
        const uint32_t r = rng() % 24;
        b.push_back(r == 0 ? '.' : r == 1 ? ',' : r == 2 ? '\n' : ' ');
        if (r == 3) {
            const std::string n = std::to_string(rng() % 10000) + " ";
            append(b, n.data(), n.size());
        }
    }
    b.resize(size);
    return b;
}

// Binary records: a slowly growing counter, a smooth coordinate, a float, a small code, and
// now and then a few bytes of noise.
Bytes make_binary(size_t size) {
    std::mt19937 rng(12);
    Bytes b;
    for (uint32_t i = 0; b.size() < size; ++i) {
        append_value(b, int32_t(i * 37 + rng() % 5));
        append_value(b, int32_t(std::sin(i * 0.01) * 10000));
        append_value(b, uint16_t(rng() % 12));
        append_value(b, float(i) * 0.25f);
        if (i % 7 == 0)
            for (int k = 0; k < 5; ++k) b.push_back(uint8_t(rng()));
    }
    b.resize(size);
    return b;
}

void add_chunk(Bytes& out, const char* id, const Bytes& data) {
    append(out, id, 4);
    append_value(out, uint32_t(data.size()));
    append(out, data.data(), data.size());
    if (data.size() & 1) out.push_back(0);
}

// A drawing's RIFF data as the document keeps it: pages of layers of objects, each object a
// header, a curve of integer points, a fill and outline from a small palette, and now and
// then a text in UTF-16 or a small bitmap.
Bytes make_riff_document(size_t size) {
    std::mt19937 rng(13);
    const auto vocabulary = make_vocabulary(rng, 800);
    Bytes root = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'C', 'D', 'R', 'T'};
    add_chunk(root, "vrsn", {0x1a, 0x0a});
    uint32_t object_id = 1;
    while (root.size() < size) {
        Bytes page = {'p', 'a', 'g', 'e'};
        for (int layer = 0; layer < 4; ++layer) {
            Bytes objects = {'l', 'a', 'y', 'r'};
            for (int o = 0; o < 120; ++o) {
                Bytes obj;
                append_value(obj, uint16_t(1 + rng() % 6));   // object type
                append_value(obj, object_id++);
                append_value(obj, uint32_t(rng() % 4 == 0 ? 0x10 : 0));
                const int points = 4 + int(rng() % 40);
                int32_t x = int32_t(rng() % 200000), y = int32_t(rng() % 200000);
                append_value(obj, uint32_t(points));
                for (int p = 0; p < points; ++p) {
                    x += int32_t(rng() % 2001) - 1000;
                    y += int32_t(rng() % 2001) - 1000;
                    append_value(obj, x);
                    append_value(obj, y);
                    obj.push_back(uint8_t(p == 0 ? 0 : (rng() % 3 == 0 ? 0xC0 : 0x40)));   // node type
                }
                static const uint8_t kPalette[8][4] = {{0, 0, 0, 100}, {0, 100, 100, 0}, {100, 0, 100, 0}, {0, 0, 100, 0},
                                                       {60, 40, 0, 0},  {0, 0, 0, 20},    {20, 80, 0, 5},   {0, 50, 90, 0}};
                Bytes fill;
                append_value(fill, uint32_t(2));
                append(fill, kPalette[rng() % 8], 4);
                append_value(fill, uint32_t(rng() % 3 == 0 ? 2540 : 3600));   // outline width
                add_chunk(obj, "fild", fill);
                if (rng() % 10 == 0) {
                    Bytes text;
                    for (int w = 0, n = 2 + int(rng() % 12); w < n; ++w) {
                        for (char c : pick_word(rng, vocabulary) + " ") append_value(text, char16_t(c));
                    }
                    add_chunk(obj, "txsm", text);
                }
                if (rng() % 60 == 0) {
                    Bytes bitmap(2048 + rng() % 4096);
                    for (size_t k = 0; k < bitmap.size(); ++k)
                        bitmap[k] = k % 64 < 40 ? uint8_t(rng() % 4 * 60) : uint8_t(rng());
                    add_chunk(obj, "bmp ", bitmap);
                }
                add_chunk(objects, "obj ", obj);
            }
            add_chunk(page, "LIST", objects);
        }
        add_chunk(root, "LIST", page);
    }
    const uint32_t riff_size = uint32_t(root.size() - 8);
    std::memcpy(root.data() + 4, &riff_size, 4);
    return root;
}

Bytes read_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

std::string real_cdr_dir() {
    if (const char* d = std::getenv("TOVRIN_REAL_CDR_DIR"); d && *d) return d;
    return std::string(TOVRIN_SOURCE_DIR) + "/../../shared/fixtures/cdr";
}

// Every entry of every document, decoded; a document that is no ZIP (bare RIFF) whole.
std::vector<Bytes> real_entries() {
    std::vector<Bytes> entries;
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(real_cdr_dir(), ec)) {
        if (f.path().extension() != ".cdr") continue;
        Bytes file = read_file(f.path());
        ZipArchive zip;
        if (!zip.open(file).ok) {
            entries.push_back(std::move(file));
            continue;
        }
        for (const ZipEntry& e : zip.entries) entries.push_back(zip.read_entry(e.name));
    }
    return entries;
}

struct Corpus {
    const char* name;
    std::vector<Bytes> inputs;
    size_t total = 0;
};

const Corpus& corpus(int which) {
    static Corpus corpora[] = {{"real_cdr_entries", {}}, {"text16M", {}}, {"binary16M", {}}, {"riff_document16M", {}}};
    static bool made[4];
    Corpus& c = corpora[which];
    if (!made[which]) {
        made[which] = true;
        if (which == 0) c.inputs = real_entries();
        if (which == 1) c.inputs.push_back(make_text(16u << 20));
        if (which == 2) c.inputs.push_back(make_binary(16u << 20));
        if (which == 3) c.inputs.push_back(make_riff_document(16u << 20));
        for (const Bytes& b : c.inputs) c.total += b.size();
    }
    return c;
}

// Each compressor compresses the whole corpus once into `out`; returns the bytes produced,
// 0 when one failed.
size_t run_ours(const Corpus& c, std::vector<Bytes>& out) {
    size_t total = 0;
    for (size_t i = 0; i < c.inputs.size(); ++i) {
        const DeflateResult r = deflate_raw_into(c.inputs[i], out[i], kLevel);
        if (!r.ok) return 0;
        total += r.size;
    }
    return total;
}

size_t run_zlib(const Corpus& c, std::vector<Bytes>& out, z_stream& z) {
    size_t total = 0;
    for (size_t i = 0; i < c.inputs.size(); ++i) {
        deflateReset(&z);
        z.next_in = const_cast<Bytef*>(c.inputs[i].data());
        z.avail_in = uInt(c.inputs[i].size());
        z.next_out = out[i].data();
        z.avail_out = uInt(out[i].size());
        if (deflate(&z, Z_FINISH) != Z_STREAM_END) return 0;
        total += z.total_out;
    }
    return total;
}

size_t run_libdeflate(const Corpus& c, std::vector<Bytes>& out, libdeflate_compressor* d) {
    size_t total = 0;
    for (size_t i = 0; i < c.inputs.size(); ++i) {
        const size_t n =
            libdeflate_deflate_compress(d, c.inputs[i].data(), c.inputs[i].size(), out[i].data(), out[i].size());
        if (n == 0) return 0;
        total += n;
    }
    return total;
}

// Whether zlib decodes our stream of each input back to that input.
bool zlib_decodes_ours(const Corpus& c) {
    for (const Bytes& input : c.inputs) {
        const Bytes stream = deflate_raw(input, kLevel);
        Bytes back(input.size() + 1);
        z_stream z{};
        inflateInit2(&z, -15);
        z.next_in = const_cast<Bytef*>(stream.data());
        z.avail_in = uInt(stream.size());
        z.next_out = back.data();
        z.avail_out = uInt(back.size());
        const bool ok = inflate(&z, Z_FINISH) == Z_STREAM_END && z.total_out == input.size() &&
                        std::equal(input.begin(), input.end(), back.begin());
        inflateEnd(&z);
        if (!ok) return false;
    }
    return true;
}

// The three compressors by turns within each iteration, so that load from other programs on a
// shared machine falls on all three alike. The time is ours. Counters: our output size over
// zlib's and libdeflate's, and their time over ours (our speed over theirs).
void BM_deflate_by_turns(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const Corpus& c = corpus(int(state.range(0)));
    state.SetLabel(c.name);
    if (c.total == 0) return state.SkipWithError("no input");
    std::vector<Bytes> out(c.inputs.size());
    for (size_t i = 0; i < out.size(); ++i) out[i].resize(deflate_raw_bound(c.inputs[i].size()) + 1024);
    z_stream z{};
    deflateInit2(&z, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    libdeflate_compressor* d = libdeflate_alloc_compressor(kLevel);
    if (!zlib_decodes_ours(c)) return state.SkipWithError("zlib does not decode our streams");

    size_t ours_size = 0, zlib_size = 0, libdeflate_size = 0;
    double speed_vs_zlib = 0, speed_vs_libdeflate = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        ours_size = run_ours(c, out);
        const auto t1 = Clock::now();
        zlib_size = run_zlib(c, out, z);
        const auto t2 = Clock::now();
        libdeflate_size = run_libdeflate(c, out, d);
        const auto t3 = Clock::now();
        if (ours_size == 0 || zlib_size == 0 || libdeflate_size == 0) state.SkipWithError("compression failed");
        const double ours = std::chrono::duration<double>(t1 - t0).count();
        speed_vs_zlib += std::chrono::duration<double>(t2 - t1).count() / ours;
        speed_vs_libdeflate += std::chrono::duration<double>(t3 - t2).count() / ours;
        state.SetIterationTime(ours);
    }
    deflateEnd(&z);
    libdeflate_free_compressor(d);
    const double n = double(state.iterations());
    state.counters["size_vs_zlib"] = double(ours_size) / double(zlib_size);
    state.counters["size_vs_libdeflate"] = double(ours_size) / double(libdeflate_size);
    state.counters["speed_vs_zlib"] = speed_vs_zlib / n;
    state.counters["speed_vs_libdeflate"] = speed_vs_libdeflate / n;
    state.counters["ratio"] = double(ours_size) / double(c.total);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.total));
}

BENCHMARK(BM_deflate_by_turns)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(0.5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
