// Document-engine benchmarks: inflate_raw and crc32 against zlib, libdeflate and ISA-L, and
// tovrin-slim on generated documents of 100 MB and 1 GB against two plain copies of each.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/utf8.h"
#include "slim/crc32.h"
#include "slim/file_steps.h"
#include "slim/inflate.h"
#include "slim/slim_test_util.h"
#include "slim/zip_archive.h"

extern char** environ;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// Binary records: counters, floats, small codes and some noise.
Bytes make_binary(size_t size) {
    std::mt19937 rng(1);
    Bytes b;
    b.reserve(size);
    for (uint32_t i = 0; b.size() < size; ++i) {
        const uint32_t counter = i * 3;
        const float f = std::sin(float(i) * 0.01f) * 1000.0f;
        const uint16_t code = uint16_t(rng() % 16);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&counter);
        b.insert(b.end(), p, p + 4);
        p = reinterpret_cast<const uint8_t*>(&f);
        b.insert(b.end(), p, p + 4);
        p = reinterpret_cast<const uint8_t*>(&code);
        b.insert(b.end(), p, p + 2);
        if (i % 4 == 0)
            for (int k = 0; k < 6; ++k) b.push_back(uint8_t(rng()));
    }
    b.resize(size);
    return b;
}

// Text: words of a skewed vocabulary, punctuation and numbers.
Bytes make_text(size_t size) {
    std::mt19937 rng(2);
    std::vector<std::string> vocab;
    for (int i = 0; i < 2000; ++i) {
        std::string w;
        for (int k = 0, n = 2 + int(rng() % 9); k < n; ++k) w.push_back(char('a' + rng() % 26));
        vocab.push_back(w);
    }
    Bytes b;
    b.reserve(size + 32);
    while (b.size() < size) {
        const double u = std::uniform_real_distribution<double>(0, 1)(rng);
        const std::string& w = vocab[size_t(std::pow(u, 3.0) * 1999)];
        b.insert(b.end(), w.begin(), w.end());
        const uint32_t r = rng() % 20;
        b.push_back(r == 0 ? '.' : r == 1 ? ',' : r == 2 ? '\n' : ' ');
        if (r == 3) {
            const std::string n = std::to_string(rng() % 100000) + " ";
            b.insert(b.end(), n.begin(), n.end());
        }
    }
    b.resize(size);
    return b;
}

struct Corpus {
    std::vector<Bytes> plain, packed;
    size_t total = 0;
};

std::string real_cdr_dir() {
    if (const char* d = std::getenv("TOVRIN_REAL_CDR_DIR"); d && *d) return d;
    return std::string(TOVRIN_SOURCE_DIR) + "/../../shared/fixtures/cdr";
}

const Corpus& corpus(int which) {
    static Corpus corpora[4];
    static bool made[4];
    Corpus& c = corpora[which];
    if (made[which]) return c;
    made[which] = true;
    if (which == 0 || which == 1) {
        c.plain.push_back(which == 0 ? make_binary(64u << 20) : make_text(64u << 20));
        c.packed.push_back(zlib_deflate_raw(c.plain.back(), 6));
    } else if (which == 3) {
        // Any file, such as a large executable: its first 64 MB.
        if (const char* f = std::getenv("TOVRIN_BENCH_FILE"); f && *f) {
            Bytes b = read_whole_file(utf8_to_wide(f));
            b.resize(std::min<size_t>(b.size(), 64u << 20));
            if (!b.empty()) {
                c.plain.push_back(std::move(b));
                c.packed.push_back(zlib_deflate_raw(c.plain.back(), 6));
            }
        }
    } else {
        std::error_code ec;
        for (const auto& f : fs::directory_iterator(real_cdr_dir(), ec)) {
            ZipArchive zip;
            if (!zip.open(read_whole_file(utf8_to_wide(f.path().string()))).ok) continue;
            for (const ZipEntry& e : zip.entries) {
                if (e.method != 8) continue;
                const auto stored = zip.stored_bytes(e);
                c.packed.emplace_back(stored.begin(), stored.end());
                c.plain.push_back(zip.read_entry(e.name));
            }
        }
    }
    for (const auto& p : c.plain) c.total += p.size();
    return c;
}

const char* const kCorpusNames[] = {"binary64M", "text64M", "real_cdr_entries", "TOVRIN_BENCH_FILE"};

// Each decoder decodes the whole corpus once; false when it fails.
bool decode_ours(const Corpus& c, std::vector<Bytes>& out) {
    bool ok = true;
    for (size_t i = 0; i < out.size(); ++i) {
        uint32_t ol = uint32_t(out[i].size()), il = uint32_t(c.packed[i].size());
        ok &= inflate_raw(out[i].data(), &ol, c.packed[i].data(), &il) == kInflateOk;
    }
    return ok;
}

bool decode_zlib(const Corpus& c, std::vector<Bytes>& out, z_stream& z) {
    bool ok = true;
    for (size_t i = 0; i < out.size(); ++i) {
        inflateReset(&z);
        z.next_in = const_cast<Bytef*>(c.packed[i].data());
        z.avail_in = uInt(c.packed[i].size());
        z.next_out = out[i].data();
        z.avail_out = uInt(out[i].size());
        ok &= inflate(&z, Z_FINISH) == Z_STREAM_END;
    }
    return ok;
}

bool decode_libdeflate(const Corpus& c, std::vector<Bytes>& out, libdeflate_decompressor* d) {
    bool ok = true;
    for (size_t i = 0; i < out.size(); ++i) {
        size_t actual = 0;
        ok &= libdeflate_deflate_decompress(d, c.packed[i].data(), c.packed[i].size(), out[i].data(), out[i].size(),
                                            &actual) == LIBDEFLATE_SUCCESS;
    }
    return ok;
}

bool decode_isal(const Corpus& c, std::vector<Bytes>& out, inflate_state& s) {
    bool ok = true;
    for (size_t i = 0; i < out.size(); ++i) {
        isal_inflate_init(&s);
        s.crc_flag = ISAL_DEFLATE;   // raw DEFLATE, no checksum
        s.next_in = const_cast<uint8_t*>(c.packed[i].data());
        s.avail_in = uint32_t(c.packed[i].size());
        s.next_out = out[i].data();
        s.avail_out = uint32_t(out[i].size());
        ok &= isal_inflate_stateless(&s) == ISAL_DECOMP_OK && s.total_out == out[i].size();
    }
    return ok;
}

std::vector<Bytes> output_buffers(const Corpus& c) {
    std::vector<Bytes> out(c.plain.size());
    for (size_t i = 0; i < out.size(); ++i) out[i].resize(c.plain[i].size());
    return out;
}

void BM_inflate_ours(benchmark::State& state) {
    const Corpus& c = corpus(int(state.range(0)));
    if (c.total == 0) return state.SkipWithError("no input");
    std::vector<Bytes> out = output_buffers(c);
    for (auto _ : state) {
        if (!decode_ours(c, out)) state.SkipWithError("decode failed");
        benchmark::ClobberMemory();
    }
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] != c.plain[i]) state.SkipWithError("wrong output");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.total));
    state.SetLabel(kCorpusNames[state.range(0)]);
}

void BM_inflate_zlib(benchmark::State& state) {
    const Corpus& c = corpus(int(state.range(0)));
    if (c.total == 0) return state.SkipWithError("no input");
    std::vector<Bytes> out = output_buffers(c);
    z_stream z{};
    inflateInit2(&z, -15);
    for (auto _ : state) {
        if (!decode_zlib(c, out, z)) state.SkipWithError("zlib failed");
        benchmark::ClobberMemory();
    }
    inflateEnd(&z);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.total));
    state.SetLabel(kCorpusNames[state.range(0)]);
}

void BM_inflate_isal(benchmark::State& state) {
    const Corpus& c = corpus(int(state.range(0)));
    if (c.total == 0) return state.SkipWithError("no input");
    std::vector<Bytes> out = output_buffers(c);
    auto s = std::make_unique<inflate_state>();
    for (auto _ : state) {
        if (!decode_isal(c, out, *s)) state.SkipWithError("ISA-L failed");
        benchmark::ClobberMemory();
    }
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] != c.plain[i]) state.SkipWithError("wrong output from ISA-L");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.total));
    state.SetLabel(kCorpusNames[state.range(0)]);
}

void BM_inflate_libdeflate(benchmark::State& state) {
    const Corpus& c = corpus(int(state.range(0)));
    if (c.total == 0) return state.SkipWithError("no input");
    std::vector<Bytes> out = output_buffers(c);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    for (auto _ : state) {
        if (!decode_libdeflate(c, out, d)) state.SkipWithError("libdeflate failed");
        benchmark::ClobberMemory();
    }
    libdeflate_free_decompressor(d);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.total));
    state.SetLabel(kCorpusNames[state.range(0)]);
}

// Runs `ours` and then each peer by turns in every iteration, so that load from other
// programs on a shared machine falls on all alike. The time is ours; for each peer the
// counter vs_<peer> is how many times its time ours is, that is our throughput over its, and
// vs_best is the lowest of them: ours over the fastest peer.
struct Contender {
    const char* counter;
    std::function<bool()> run;
};

void run_by_turns(benchmark::State& state, const std::function<bool()>& ours, const std::vector<Contender>& peers) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> ratio_sums(peers.size());
    for (auto _ : state) {
        auto t = Clock::now();
        bool ok = ours();
        benchmark::ClobberMemory();
        const double our_time = std::chrono::duration<double>(Clock::now() - t).count();
        for (size_t i = 0; i < peers.size(); ++i) {
            t = Clock::now();
            ok &= peers[i].run();
            benchmark::ClobberMemory();
            ratio_sums[i] += std::chrono::duration<double>(Clock::now() - t).count() / our_time;
        }
        if (!ok) state.SkipWithError("wrong result");
        state.SetIterationTime(our_time);
    }
    const double n = double(std::max<int64_t>(1, int64_t(state.iterations())));
    double best = 1e30;
    for (size_t i = 0; i < peers.size(); ++i) {
        state.counters[peers[i].counter] = ratio_sums[i] / n;
        best = std::min(best, ratio_sums[i] / n);
    }
    state.counters["vs_best"] = best;
}

void BM_inflate_by_turns(benchmark::State& state) {
    const Corpus& c = corpus(int(state.range(0)));
    if (c.total == 0) return state.SkipWithError("no input");
    std::vector<Bytes> out = output_buffers(c);
    z_stream z{};
    inflateInit2(&z, -15);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    auto isal = std::make_unique<inflate_state>();
    run_by_turns(state, [&] { return decode_ours(c, out); },
                 {{"vs_zlib", [&] { return decode_zlib(c, out, z); }},
                  {"vs_libdeflate", [&] { return decode_libdeflate(c, out, d); }},
                  {"vs_isal", [&] { return decode_isal(c, out, *isal); }}});
    inflateEnd(&z);
    libdeflate_free_decompressor(d);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.total));
    state.SetLabel(kCorpusNames[state.range(0)]);
}

BENCHMARK(BM_inflate_ours)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_inflate_zlib)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_inflate_libdeflate)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_inflate_isal)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_inflate_by_turns)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseManualTime();

const Bytes& crc_input() {
    static const Bytes b = [] {
        Bytes x(64u << 20);
        std::mt19937 rng(3);
        for (auto& c : x) c = uint8_t(rng());
        return x;
    }();
    return b;
}

using CrcFunction = uint32_t (*)(const uint8_t*, size_t);
uint32_t crc_zlib(const uint8_t* p, size_t n) { return uint32_t(::crc32(0uL, p, uInt(n))); }
uint32_t crc_libdeflate(const uint8_t* p, size_t n) { return libdeflate_crc32(0, p, n); }
uint32_t crc_isal(const uint8_t* p, size_t n) { return crc32_gzip_refl(0, p, n); }

// The CRC in calls of `call_size`: one call over the whole input, or kSmallCallsTotal bytes in
// small calls over a window of it that stays in the cache, as when each block is checked as it
// is made. Returns the CRCs of the calls added up, to compare the contenders by.
constexpr size_t kSmallCallsTotal = size_t(8) << 20, kSmallCallsWindow = size_t(256) << 10;
uint32_t crc_in_calls(CrcFunction crc, size_t call_size) {
    const Bytes& b = crc_input();
    if (call_size >= b.size()) return crc(b.data(), b.size());
    uint32_t sum = 0;
    for (size_t done = 0; done < kSmallCallsTotal; done += call_size)
        sum += crc(b.data() + done % kSmallCallsWindow, call_size);
    return sum;
}

size_t bytes_in_calls(size_t call_size) {
    return call_size >= crc_input().size() ? crc_input().size() : kSmallCallsTotal;
}

template <CrcFunction crc>
void BM_crc32(benchmark::State& state) {
    const size_t call_size = size_t(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(crc_in_calls(crc, call_size));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes_in_calls(call_size)));
}
BENCHMARK(BM_crc32<crc32>)->Name("BM_crc32_ours")->Arg(64 << 20)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_crc32<crc32_parallel>)->Name("BM_crc32_ours_parallel")->Arg(64 << 20)->Arg(4096)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_crc32<crc_zlib>)->Name("BM_crc32_zlib")->Arg(64 << 20)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_crc32<crc_libdeflate>)->Name("BM_crc32_libdeflate")->Arg(64 << 20)->Arg(4096)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_crc32<crc_isal>)->Name("BM_crc32_isal")->Arg(64 << 20)->Arg(4096)->Unit(benchmark::kMillisecond);

// Ours (crc32, or crc32_parallel when the second argument is 1) and the peers by turns, in
// calls of the first argument's size. Whole 64 MB calls stay on one thread: crc32_parallel
// would split them, and the peers have no such split.
void BM_crc32_by_turns(benchmark::State& state) {
    const size_t call_size = size_t(state.range(0));
    const CrcFunction ours = state.range(1) ? CrcFunction(crc32_parallel) : CrcFunction(crc32);
    uint32_t expected = 0;
    auto matches = [&](CrcFunction crc) { return crc_in_calls(crc, call_size) == expected; };
    run_by_turns(state, [&] { return (expected = crc_in_calls(ours, call_size)), true; },
                 {{"vs_zlib", [&] { return matches(crc_zlib); }},
                  {"vs_libdeflate", [&] { return matches(crc_libdeflate); }},
                  {"vs_isal", [&] { return matches(crc_isal); }}});
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes_in_calls(call_size)));
    state.SetLabel(state.range(1) ? "crc32_parallel" : "crc32");
}
BENCHMARK(BM_crc32_by_turns)->Args({64 << 20, 0})->Args({4096, 0})->Args({4096, 1})
    ->Unit(benchmark::kMillisecond)->UseManualTime();

// Code of the kind that leaves the upper halves of the vector registers in use: the C
// library's memcpy and ISA-L's CRC use 256- and 512-bit registers on processors that have them.
void run_wide_vector_code() {
    static Bytes from(8u << 20, 1), to(8u << 20);
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(crc_isal(from.data(), 64u << 10));
    benchmark::ClobberMemory();
}

// Our own fastest path, which must leave them clean for the legacy-SSE code that follows it.
void run_our_fastest_crc() {
    const Crc32Path measured = crc32_path();
    crc32_force_path(crc32_best_path());
    benchmark::DoNotOptimize(crc32(crc_input().data(), 64u << 10));
    crc32_force_path(measured);
}

// Puts the vector registers back as they are before any wide code has run: a 128-bit write
// clears the upper halves of registers 16-31, and vzeroupper those of registers 0-15.
__attribute__((target("avx512f"))) void clear_upper_halves_16_to_31() {
    asm volatile(
        "vpxord %%xmm16, %%xmm16, %%xmm16\n vpxord %%xmm17, %%xmm17, %%xmm17\n vpxord %%xmm18, %%xmm18, %%xmm18\n"
        "vpxord %%xmm19, %%xmm19, %%xmm19\n vpxord %%xmm20, %%xmm20, %%xmm20\n vpxord %%xmm21, %%xmm21, %%xmm21\n"
        "vpxord %%xmm22, %%xmm22, %%xmm22\n vpxord %%xmm23, %%xmm23, %%xmm23\n vpxord %%xmm24, %%xmm24, %%xmm24\n"
        "vpxord %%xmm25, %%xmm25, %%xmm25\n vpxord %%xmm26, %%xmm26, %%xmm26\n vpxord %%xmm27, %%xmm27, %%xmm27\n"
        "vpxord %%xmm28, %%xmm28, %%xmm28\n vpxord %%xmm29, %%xmm29, %%xmm29\n vpxord %%xmm30, %%xmm30, %%xmm30\n"
        "vpxord %%xmm31, %%xmm31, %%xmm31" ::: "xmm16", "xmm17", "xmm18", "xmm19", "xmm20", "xmm21", "xmm22", "xmm23",
        "xmm24", "xmm25", "xmm26", "xmm27", "xmm28", "xmm29", "xmm30", "xmm31");
}

void clear_upper_vector_state() {
    static const bool avx = __builtin_cpu_supports("avx"), avx512 = __builtin_cpu_supports("avx512f");
    if (avx512) clear_upper_halves_16_to_31();
    if (avx) asm volatile("vzeroupper" ::: "memory");
}

// Our 64 MB CRC on the path of the first argument, in each iteration once on clean vector
// registers and once right after other code: wide-vector code of others (second argument 0)
// or our own fastest CRC (1). after_vs_clean is the second's throughput over the first's
// (1 = no drop). The time is the second's.
void BM_crc32_after_wide_vectors(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const Crc32Path path = kCrc32Paths[state.range(0)];
    const bool after_ours = state.range(1) != 0;
    if (!crc32_force_path(path)) return state.SkipWithError("not on this processor");
    const Bytes& b = crc_input();
    double ratio_sum = 0;
    for (auto _ : state) {
        clear_upper_vector_state();
        auto t = Clock::now();
        benchmark::DoNotOptimize(crc32(b.data(), b.size()));
        const double clean = std::chrono::duration<double>(Clock::now() - t).count();
        after_ours ? run_our_fastest_crc() : run_wide_vector_code();
        t = Clock::now();
        benchmark::DoNotOptimize(crc32(b.data(), b.size()));
        const double after = std::chrono::duration<double>(Clock::now() - t).count();
        ratio_sum += clean / after;
        state.SetIterationTime(after);
    }
    crc32_force_path(crc32_best_path());
    state.counters["after_vs_clean"] = ratio_sum / double(std::max<int64_t>(1, int64_t(state.iterations())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
    state.SetLabel(std::string(crc32_path_name(path)) + (after_ours ? " after our fastest" : " after memcpy + ISA-L"));
}
BENCHMARK(BM_crc32_after_wide_vectors)->ArgsProduct({{1, 2, 3}, {0}})->Args({1, 1})
    ->Unit(benchmark::kMillisecond)->UseManualTime();

// ---------------------------------------------------------------------------
// Pipeline: a generated 100 MB document, slimmed by tovrin-slim in a child process.

void add_chunk(Bytes& out, const char* id, const uint8_t* data, uint32_t size) {
    out.insert(out.end(), id, id + 4);
    put_u32(out, size);
    out.insert(out.end(), data, data + size);
    if (size & 1) out.push_back(0);
}

// Document data: pages (LIST) of objects with partly random payload and saved views.
Bytes make_root(size_t size) {
    std::mt19937 rng(4);
    Bytes root = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'C', 'D', 'R', 'T'};
    Bytes payload(4000);
    while (root.size() < size) {
        Bytes page = {'p', 'a', 'g', 'e'};
        for (int o = 0; o < 250; ++o) {
            for (size_t k = 0; k < payload.size(); ++k) payload[k] = (k % 5 == 0) ? uint8_t(k) : uint8_t(rng());
            add_chunk(page, "obj ", payload.data(), uint32_t(payload.size() - (o & 1)));
            if (o % 50 == 0) add_chunk(page, "bmrk", payload.data(), 64);
        }
        add_chunk(root, "LIST", page.data(), uint32_t(page.size()));
    }
    const uint32_t s = uint32_t(root.size() - 8);
    std::memcpy(root.data() + 4, &s, 4);
    return root;
}

// An entry for the tests' ZIP writer: deflated (level 1) or stored.
TestZipEntry zip_entry(std::string name, const Bytes& plain, bool deflate) {
    TestZipEntry e;
    e.name = std::move(name);
    e.stored = deflate ? zlib_deflate_raw(plain, 1) : plain;
    e.method = deflate ? 8 : 0;
    e.crc = uint32_t(::crc32(0uL, plain.data(), uInt(plain.size())));
    e.usize = uint32_t(plain.size());
    return e;
}

fs::path work_dir() {
    static const fs::path dir = fs::current_path() / "slim-bench-work";
    return dir;
}

// A generated document of about `mb` MB, made once and kept in the work folder.
const fs::path& document(int mb) {
    static std::map<int, fs::path> made;
    if (auto it = made.find(mb); it != made.end()) return it->second;
    fs::create_directories(work_dir());
    const fs::path p = work_dir() / ("generated-" + std::to_string(mb) + "MB.cdr");
    if (!fs::exists(p)) {
        std::mt19937 rng(5);
        Bytes preview(1u << 20);
        for (auto& c : preview) c = uint8_t(rng() % 7);
        std::string palette = "<?xml version=\"1.0\"?><palette><colors>";
        for (int i = 0; i < 500; ++i) palette += "<color cs=\"CMYK\" tints=\"0," + std::to_string(i) + ",1,0\"/>";
        palette += "</colors></palette>";
        // Partly random document data hardly deflates: about 98 MB of it makes a 100 MB file.
        const Bytes zip = build_zip({zip_entry("mimetype", {'c', 'd', 'r'}, false),
                                     zip_entry("content/root.dat", make_root(size_t(mb - 2) << 20), true),
                                     zip_entry("color/docPalette.xml", Bytes(palette.begin(), palette.end()), true),
                                     zip_entry("previews/page1.png", preview, false),
                                     zip_entry("previews/page2.png", preview, true),
                                     zip_entry("metadata/thumbnails/thumbnail.bmp", preview, true)});
        const fs::path part = p.string() + ".part";
        FILE* f = std::fopen(part.c_str(), "wb");
        std::fwrite(zip.data(), 1, zip.size(), f);
        std::fclose(f);
        fs::rename(part, p);
    }
    return made[mb] = p;
}

void copy_file(const fs::path& from, const fs::path& to, bool flush) {
    static std::vector<char> buffer(1u << 20);
    const int in = ::open(from.c_str(), O_RDONLY);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (ssize_t n; (n = ::read(in, buffer.data(), buffer.size())) > 0;)
        if (::write(out, buffer.data(), size_t(n)) != n) break;
    if (flush) ::fsync(out);
    ::close(in);
    ::close(out);
}

// Everything in the work folder but the generated documents.
void clear_work() {
    for (const auto& e : fs::directory_iterator(work_dir()))
        if (e.path().extension() != ".cdr" || e.path().filename().string().rfind("generated-", 0) != 0) fs::remove(e.path());
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Runs tovrin-slim on `target` in a child process; false when it did not succeed. `peak_kb`
// takes the child's own high-water mark (VmHWM belongs to the memory it got at exec; its
// ru_maxrss would include this process's size at the moment of the spawn).
bool run_tovrin_slim(const fs::path& target, long& peak_kb) {
    std::string tool = TOVRIN_SLIM_TOOL, arg = target.string();
    char* argv[] = {tool.data(), arg.data(), nullptr};
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    const std::string status_file = "/proc/" + std::to_string(pid) + "/status";
    for (;;) {
        if (FILE* f = std::fopen(status_file.c_str(), "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, f))
                if (std::strncmp(line, "VmHWM:", 6) == 0) peak_kb = std::max(peak_kb, std::atol(line + 6));
            std::fclose(f);
        }
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        usleep(200);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_two_copies(benchmark::State& state) {
    const fs::path& doc = document(100);
    const bool flush = state.range(0) != 0;
    for (auto _ : state) {
        copy_file(doc, work_dir() / "copy1", flush);
        copy_file(doc, work_dir() / "copy2", flush);
        state.PauseTiming();
        clear_work();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(doc)));
    state.SetLabel(flush ? "with fsync" : "no fsync");
}

// tovrin-slim on a generated document of the argument's size in MB (its views, colour styles
// and previews removed, with its backup copy and the damage check), by turns with two plain
// copies of the document with fsync, in every iteration: vs_two_copies is the pipeline's time
// over theirs (the goal: at most 1.3), peak_per_doc its peak memory over the document's size.
// The two go first in turn, over an even number of iterations: on a virtual disk that works
// writes off after fsync has returned, whatever follows a gigabyte of writes runs slower for
// them (the second of the two took up to twice as long, whichever it was).
void BM_pipeline_by_turns(benchmark::State& state) {
    const fs::path& doc = document(int(state.range(0)));
    const fs::path target = work_dir() / "slim-me.cdr";
    const double doc_mb = double(fs::file_size(doc)) / (1 << 20);
    long peak_kb = 0;
    double ours = 0, copies = 0;
    bool slim_first = false;
    for (auto _ : state) {
        clear_work();
        copy_file(doc, target, true);
        double two = 0, slim = 0;
        auto run_copies = [&] {
            const auto t = std::chrono::steady_clock::now();
            copy_file(doc, work_dir() / "copy1", true);
            copy_file(doc, work_dir() / "copy2", true);
            two = seconds_since(t);
        };
        auto run_slim = [&] {
            const auto t = std::chrono::steady_clock::now();
            if (!run_tovrin_slim(target, peak_kb)) state.SkipWithError("tovrin-slim failed");
            slim = seconds_since(t);
        };
        if (slim_first) {
            run_slim();
            run_copies();
        } else {
            run_copies();
            run_slim();
        }
        slim_first = !slim_first;
        state.SetIterationTime(slim);
        ours += slim;
        copies += two;
    }
    clear_work();
    state.counters["doc_MB"] = doc_mb;
    state.counters["peak_MB"] = double(peak_kb) / 1024;
    state.counters["peak_per_doc"] = double(peak_kb) / 1024 / doc_mb;
    state.counters["vs_two_copies"] = copies > 0 ? ours / copies : 0;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(doc)));
}

BENCHMARK(BM_two_copies)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_pipeline_by_turns)->Arg(100)->Arg(1024)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

}  // namespace

BENCHMARK_MAIN();
