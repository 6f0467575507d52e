// Small builders for the document-engine tests: DEFLATE bit streams, RIFF data, ZIP bytes.
#pragma once
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }
inline std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

// DEFLATE bits, least significant first; Huffman codes most significant bit first.
struct BitWriter {
    Bytes bytes;
    int used = 0;   // bits used in the last byte
    void put(uint32_t value, int n) {
        for (int i = 0; i < n; ++i) {
            if (used == 0) bytes.push_back(0);
            bytes.back() |= uint8_t(((value >> i) & 1) << used);
            used = (used + 1) & 7;
        }
    }
    void put_code(uint32_t code, int len) {
        for (int i = len - 1; i >= 0; --i) put((code >> i) & 1, 1);
    }
    void align() { used = 0; }
    // Fixed-code literal/length symbol.
    void fixed(int sym) {
        if (sym < 144) put_code(0x30 + sym, 8);
        else if (sym < 256) put_code(0x190 + sym - 144, 9);
        else if (sym < 280) put_code(sym - 256, 7);
        else put_code(0xC0 + sym - 280, 8);
    }
};

// Canonical codes of a list of lengths.
inline std::vector<uint32_t> canonical_codes(const std::vector<int>& lengths) {
    int count[16] = {};
    for (int l : lengths) count[l]++;
    count[0] = 0;
    uint32_t next[16] = {}, code = 0;
    for (int l = 1; l < 16; ++l) next[l] = code = (code + count[l - 1]) << 1;
    std::vector<uint32_t> codes(lengths.size());
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s]) codes[s] = next[lengths[s]]++;
    return codes;
}

// One code-length symbol with its extra bits, as written in a dynamic header.
struct LenSym {
    int sym;
    int extra = 0;
};

// Dynamic block header with a fixed complete code-length code (16-18: 2 bits, 0-15: 6 bits).
inline void write_dynamic_header(BitWriter& w, bool final, int nlen, int ndist, const std::vector<LenSym>& seq) {
    w.put(final, 1);
    w.put(2, 2);
    w.put(nlen - 257, 5);
    w.put(ndist - 1, 5);
    w.put(19 - 4, 4);
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::vector<int> cl(19);
    for (int s = 0; s < 19; ++s) cl[s] = s >= 16 ? 2 : 6;
    for (int i = 0; i < 19; ++i) w.put(cl[order[i]], 3);
    const auto codes = canonical_codes(cl);
    for (const LenSym& ls : seq) {
        w.put_code(codes[ls.sym], cl[ls.sym]);
        if (ls.sym == 16) w.put(ls.extra, 2);
        if (ls.sym == 17) w.put(ls.extra, 3);
        if (ls.sym == 18) w.put(ls.extra, 7);
    }
}

// Plain lengths as a code-length sequence.
inline std::vector<LenSym> plain_lengths(const std::vector<int>& lengths) {
    std::vector<LenSym> seq;
    for (int l : lengths) seq.push_back({l});
    return seq;
}

// RIFF data
inline void put_u32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline uint32_t get_u32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
inline Bytes chunk(std::string_view id, const Bytes& data) {
    Bytes c(id.begin(), id.end());
    put_u32(c, uint32_t(data.size()));
    c.insert(c.end(), data.begin(), data.end());
    if (data.size() & 1) c.push_back(0);
    return c;
}
inline Bytes list(std::string_view type, const std::vector<Bytes>& children) {
    Bytes d(type.begin(), type.end());
    for (const auto& c : children) d.insert(d.end(), c.begin(), c.end());
    return chunk("LIST", d);
}
inline Bytes riff(std::string_view form, const std::vector<Bytes>& chunks) {
    Bytes d(form.begin(), form.end());
    for (const auto& c : chunks) d.insert(d.end(), c.begin(), c.end());
    Bytes r = bytes_of("RIFF");
    put_u32(r, uint32_t(d.size()));
    r.insert(r.end(), d.begin(), d.end());
    return r;
}

// A compressed section (LIST "cmpr") holding `inner`, a chunk stream whose size fields are
// indexes into `sizes`; both go in zlib streams (zlib as the oracle's encoder).
Bytes compressed_section(const Bytes& inner, const std::vector<uint32_t>& sizes);
// A chunk inside a compressed section: its size field holds `index`.
inline Bytes indexed_chunk(std::string_view id, const Bytes& data, uint32_t index) {
    Bytes c(id.begin(), id.end());
    put_u32(c, index);
    c.insert(c.end(), data.begin(), data.end());
    if (data.size() & 1) c.push_back(0);
    return c;
}

// A test ZIP writer independent of the one under test: extra fields, comments, flags.
struct TestZipEntry {
    std::string name;
    Bytes stored;             // bytes as stored (already deflated for method 8)
    uint16_t method = 0;
    uint32_t crc = 0;
    uint32_t usize = 0;       // uncompressed size to declare
    uint16_t flags = 0;
    std::string extra = {};   // central and local extra field
    std::string comment = {};
};
Bytes build_zip(const std::vector<TestZipEntry>& entries, std::string_view archive_comment = {}, int declared_total = -1);

// Temporary folder for file tests, removed at the end.
struct TempDir {
    std::filesystem::path path;
    TempDir();
    ~TempDir();
    std::string file(std::string_view name) const { return (path / name).string(); }
};
inline void write_file(const std::string& path, const Bytes& b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
inline Bytes read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}
inline std::u16string u16(std::string_view s) {
    std::u16string out;
    for (unsigned char c : s) out.push_back(c);
    return out;
}

// zlib raw deflate (test oracle only).
Bytes zlib_deflate_raw(const Bytes& input, int level = 6, int strategy = 0);

// A small, complete document: root.dat with views, palette with styles, previews.
struct DocParts {
    int views = 2;
    int colors = 2;
    int previews = 2;
    bool palette_has_colors_element = true;
};
Bytes build_document(const DocParts& parts);
