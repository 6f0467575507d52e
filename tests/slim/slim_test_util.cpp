/*
 * Assembles test input byte by byte, with zlib as the encoder. zlib_deflate_raw supplies DEFLATE
 * streams to both compressed_section and build_document; the latter also builds a RIFF tree and a
 * palette, then hands its entries to build_zip. build_zip writes what each entry declares without
 * checking it against the data, so tests can produce archives whose sizes, CRCs or counts disagree
 * with their content.
 */
#include "slim_test_util.h"

#include <zlib.h>

#include <random>

#include "slim/crc32.h"

Bytes build_zip(const std::vector<TestZipEntry>& entries, std::string_view archive_comment, int declared_total) {
    Bytes out, central;
    auto p16 = [](Bytes& b, uint32_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    for (const auto& e : entries) {
        const uint32_t offset = uint32_t(out.size());
        // Zero means not given: a stored entry then gets the CRC of its bytes, while another
        // method gets 0 because its plain data is unknown here. A declared CRC of zero cannot be
        // told from an omitted one.
        const uint32_t crc = e.crc ? e.crc : (e.method == 0 ? crc32(e.stored.data(), e.stored.size()) : 0);
        // A compressed entry must pass its plain size, or its compressed length is declared
        // instead.
        const uint32_t usize = e.usize ? e.usize : uint32_t(e.stored.size());
        put_u32(out, 0x04034B50);
        p16(out, 20), p16(out, e.flags), p16(out, e.method), p16(out, 0x6000), p16(out, 0x5863);
        put_u32(out, crc), put_u32(out, uint32_t(e.stored.size())), put_u32(out, usize);
        p16(out, uint32_t(e.name.size())), p16(out, uint32_t(e.extra.size()));
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.insert(out.end(), e.extra.begin(), e.extra.end());
        out.insert(out.end(), e.stored.begin(), e.stored.end());
        put_u32(central, 0x02014B50);
        p16(central, 0x031E), p16(central, 20), p16(central, e.flags), p16(central, e.method);
        p16(central, 0x6000), p16(central, 0x5863);
        put_u32(central, crc), put_u32(central, uint32_t(e.stored.size())), put_u32(central, usize);
        p16(central, uint32_t(e.name.size())), p16(central, uint32_t(e.extra.size())), p16(central, uint32_t(e.comment.size()));
        // The upper half, 0x81A4, is the Unix mode 0100644, a regular file. The offset points back
        // at the local header written above.
        p16(central, 0), p16(central, 0), put_u32(central, 0x81A40000), put_u32(central, offset);
        central.insert(central.end(), e.name.begin(), e.name.end());
        central.insert(central.end(), e.extra.begin(), e.extra.end());
        central.insert(central.end(), e.comment.begin(), e.comment.end());
    }
    const uint32_t cd_offset = uint32_t(out.size());
    out.insert(out.end(), central.begin(), central.end());
    // Zero is a usable false count, so a negative value is what selects the real one. p16 keeps
    // the low 16 bits: 65536 is written as 0.
    const uint32_t total = declared_total >= 0 ? uint32_t(declared_total) : uint32_t(entries.size());
    put_u32(out, 0x06054B50);
    p16(out, 0), p16(out, 0), p16(out, total), p16(out, total);
    put_u32(out, uint32_t(central.size())), put_u32(out, cd_offset);
    p16(out, uint32_t(archive_comment.size()));
    out.insert(out.end(), archive_comment.begin(), archive_comment.end());
    return out;
}

TempDir::TempDir() {
    static std::mt19937_64 rng{std::random_device{}()};
    path = std::filesystem::temp_directory_path() / ("tovrin-slim-test-" + std::to_string(rng()));
    std::filesystem::create_directories(path);
}
TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken rights off the folder, which could stop remove_all. The error_code
    // overloads report failures without throwing from the destructor.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
}

Bytes zlib_deflate_raw(const Bytes& input, int level, int strategy) {
    z_stream z{};
    // Negative window bits give a bare stream without zlib header or Adler-32 trailer, which is
    // the form ZIP entries hold.
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
    // Room for the worst case lets a single deflate call with Z_FINISH complete the stream.
    Bytes out(deflateBound(&z, uLong(input.size())) + 16);
    z.next_in = const_cast<Bytef*>(input.data());
    z.avail_in = uInt(input.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

Bytes compressed_section(const Bytes& inner, const std::vector<uint32_t>& sizes) {
    auto zlib_part = [](const Bytes& plain) {
        static const uint8_t kHeads[] = {'C', 'P', 'n', 'g', 1, 0, 4, 0, 0x78, 0x9C};   // part, then zlib header
        Bytes part(std::begin(kHeads), std::end(kHeads));
        const Bytes raw = zlib_deflate_raw(plain, 6);
        part.insert(part.end(), raw.begin(), raw.end());
        const uint32_t adler = uint32_t(adler32(adler32(0, nullptr, 0), plain.data(), uInt(plain.size())));
        // A zlib stream ends with the Adler-32 of the plain data, high byte first, unlike the
        // little-endian fields written by put_u32.
        for (int i = 3; i >= 0; --i) part.push_back(uint8_t(adler >> (8 * i)));
        return part;
    };
    Bytes table;
    for (uint32_t s : sizes) put_u32(table, s);
    const Bytes stream = zlib_part(inner), packed_table = zlib_part(table);
    Bytes d = bytes_of("cmpr");
    // The packed sizes count the 8-byte part head and the zlib wrapping as well. With three sizes,
    // the plain size of the table is 12.
    put_u32(d, uint32_t(stream.size()));
    put_u32(d, uint32_t(inner.size()));
    put_u32(d, uint32_t(packed_table.size()));
    put_u32(d, uint32_t(table.size()));
    d.insert(d.end(), stream.begin(), stream.end());
    d.insert(d.end(), packed_table.begin(), packed_table.end());
    return chunk("LIST", d);
}

Bytes build_document(const DocParts& parts) {
    std::vector<Bytes> page;
    page.push_back(chunk("obj ", bytes_of("drawing data")));
    for (int i = 0; i < parts.views; ++i) page.push_back(chunk("bmrk", bytes_of("view" + std::to_string(i))));
    const Bytes root = riff("CDRT", {chunk("vrsn", bytes_of("\x1a\x0a")), list("page", page)});
    std::string palette = "<?xml version=\"1.0\"?><palette>";
    if (parts.palette_has_colors_element) palette += "<colors>";
    for (int i = 0; i < parts.colors; ++i) palette += "<color name=\"c" + std::to_string(i) + "\"/>";
    if (parts.palette_has_colors_element) palette += "</colors>";
    palette += "</palette>";
    std::vector<TestZipEntry> entries;
    entries.push_back({"mimetype", bytes_of("application/x-vnd.corel.draw.document+zip")});
    // CRC and size come from the plain bytes, since build_zip is given the deflated ones.
    TestZipEntry r{"content/root.dat", zlib_deflate_raw(root), 8, crc32(root.data(), root.size()), uint32_t(root.size())};
    entries.push_back(r);
    const Bytes pal = bytes_of(palette);
    entries.push_back({"color/docPalette.xml", zlib_deflate_raw(pal), 8, crc32(pal.data(), pal.size()), uint32_t(pal.size())});
    for (int i = 0; i < parts.previews; ++i) {
        // Previews differ in length and letter: 300 times 'p', then 301 times 'q'.
        const Bytes png = bytes_of(std::string(300 + i, char('p' + i)));
        entries.push_back({i == 0 ? "previews/page1.png" : "metadata/thumbnails/thumb" + std::to_string(i) + ".bmp",
                           zlib_deflate_raw(png), 8, crc32(png.data(), png.size()), uint32_t(png.size())});
    }
    return build_zip(entries);
}
