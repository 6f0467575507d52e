// The three slimming transforms: drop RIFF chunks, make RIFF sizes consistent, empty the
// colour-style list of a palette.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

// Removes every chunk with that 4-byte id (down to seven list levels) and rewrites the
// sizes of the lists that held them. Returns the number removed, or -1 when the bytes are
// not RIFF data. The bytes change only when at least one chunk was removed.
int32_t strip_riff_chunks(std::vector<uint8_t>& riff, std::string_view id);

// Pads to a multiple of 4 and clamps the RIFF, top-level and list-child size fields to the
// bytes present. False (bytes untouched) when they are not RIFF data.
bool repair_riff_sizes(std::vector<uint8_t>& riff);

// Empties the palette's list of colour styles (everything from the first "<colors>" through
// the last "</colors>" becomes an empty list) and returns how many styles it held, as
// count_color_styles counts them. Without any style the bytes stay as they are.
uint32_t clear_color_styles(std::vector<uint8_t>& palette);
