// Small .cdr documents for the tests: stored-only ZIP archives holding RIFF data.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Bitwise CRC-32 as ZIP uses it, lowest bit first. The inner mask is all ones when the bit shifted
// out is 1 and zero otherwise, which replaces a branch. Empty input gives 0.
inline uint32_t crc32_of(const std::string& s) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : s) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// Low byte first, as ZIP and RIFF both store numbers; bits above the 16th are dropped.
inline void put16(std::string& b, uint32_t v) {
    b += char(v & 0xFF);
    b += char((v >> 8) & 0xFF);
}
inline void put32(std::string& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A stored-only ZIP archive of the named entries.
inline std::string zip_of(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string out, central;
    for (const auto& [name, data] : entries) {
        // The offset is taken before the local header is written, because the central directory
        // must point at that header's first byte.
        const uint32_t offset = uint32_t(out.size()), crc = crc32_of(data);
        put32(out, 0x04034B50);
        put16(out, 20), put16(out, 0), put16(out, 0), put16(out, 0), put16(out, 0x5821);
        // Stored data is not compressed, so both size fields hold the same number.
        put32(out, crc), put32(out, uint32_t(data.size())), put32(out, uint32_t(data.size()));
        put16(out, uint32_t(name.size())), put16(out, 0);
        out += name + data;
        put32(central, 0x02014B50);
        put16(central, 20), put16(central, 20), put16(central, 0), put16(central, 0), put16(central, 0),
            put16(central, 0x5821);
        put32(central, crc), put32(central, uint32_t(data.size())), put32(central, uint32_t(data.size()));
        put16(central, uint32_t(name.size())), put16(central, 0), put16(central, 0), put16(central, 0),
            put16(central, 0);
        put32(central, 0), put32(central, offset);
        central += name;
    }
    // Must be read before the directory is appended: the end record gives where the directory
    // starts.
    const uint32_t cd_offset = uint32_t(out.size());
    out += central;
    put32(out, 0x06054B50);
    put16(out, 0), put16(out, 0), put16(out, uint32_t(entries.size())), put16(out, uint32_t(entries.size()));
    put32(out, uint32_t(central.size())), put32(out, cd_offset), put16(out, 0);
    return out;
}

// The size field leaves out the padding byte: "old" is stored as size 3 but takes 4 bytes, keeping
// the next chunk on an even offset. The id must be four characters.
inline std::string chunk(const std::string& id, const std::string& data) {
    std::string c = id;
    put32(c, uint32_t(data.size()));
    c += data;
    if (data.size() & 1) c += '\0';
    return c;
}
inline std::string riff(const std::string& body) {
    std::string r = "RIFF";
    // The size counts the "CDR " form type as well as the body, but not the first 8 bytes.
    put32(r, uint32_t(body.size() + 4));
    return r + "CDR " + body;
}


// A document with two views, two colour styles and one preview.
inline std::string full_document() {
    const std::string root = riff(chunk("bmrk", "view") + chunk("data", "0123456789") + chunk("bmrk", "vie2"));
    const std::string palette = "<palette><colors><color a=\"1\"/><color b=\"2\"/></colors></palette>";
    return zip_of({{"content/root.dat", root}, {"color/docPalette.xml", palette}, {"previews/page1.png", std::string(100, 'p')}});
}
