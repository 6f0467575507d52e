// Compressed sections of RIFF document data (a list of type "cmpr", as X5 documents and older
// files keep their drawing): a zlib stream of chunks whose size fields are indexes into a
// table of sizes, itself a second zlib stream. Laid out after the list type as
//   u32 stream bytes C, u32 decoded stream bytes, u32 table bytes T, u32 decoded table bytes,
//   C bytes: "CPng", u16 1, u16 4, zlib stream;   T bytes: the same for the table.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

struct CompressedSection {
    std::vector<uint8_t> stream;   // the chunks, decoded
    std::vector<uint32_t> sizes;   // the size of each chunk, by the index its header holds
};

// The decoded header sizes of a section, without decoding it (false when the header is cut).
bool compressed_section_sizes(std::span<const uint8_t> list_data, uint64_t& stream_size, uint64_t& table_size);

// Decodes a section from the list's data (from its type on). `budget` is the most the two
// decoded parts may take together, and is reduced by what they took. False, and nothing
// taken, when the section is damaged, not laid out as above, or over the budget.
bool open_compressed_section(std::span<const uint8_t> list_data, uint64_t& budget, CompressedSection& section);
