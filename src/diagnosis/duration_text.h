// Spans of time as the watch and sample lines print them.
#pragma once
#include <cstdint>
#include <string>

// Seconds with one decimal, rounded: 2000 -> "2.0 s", 1949 -> "1.9 s".
std::u16string seconds_text(uint64_t ms);

// A span a reader takes in at a glance: under a minute as seconds_text ("12.5 s"), under an
// hour as "3 min 20 s" (whole seconds, rounded), longer as "2 h 5 min" (minutes rounded down).
std::u16string duration_text(uint64_t ms);
