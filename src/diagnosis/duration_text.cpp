#include "diagnosis/duration_text.h"

#include "common/text.h"

std::u16string seconds_text(uint64_t ms) {
    const uint64_t tenths = (ms + 50) / 100;
    return u16_decimal_unsigned(tenths / 10) + u"." + u16_decimal_unsigned(tenths % 10) + u" s";
}

std::u16string duration_text(uint64_t ms) {
    // Each form rounds first and then picks its units, so 59.96 s reads "1 min 0 s", not "60.0 s".
    if ((ms + 50) / 100 < 600) return seconds_text(ms);
    const uint64_t seconds = (ms + 500) / 1000;
    if (seconds < 3600) return u16_decimal_unsigned(seconds / 60) + u" min " + u16_decimal_unsigned(seconds % 60) + u" s";
    return u16_decimal_unsigned(seconds / 3600) + u" h " + u16_decimal_unsigned(seconds % 3600 / 60) + u" min";
}
