/*
 * Converts file names between bytes and UTF-16, both ways by runs: text gathers until a byte or
 * unit that needs an escape, then the run is converted, the escape appended and a new run begun
 * after it.
 */
#include "slim/native_path.h"

#include <cstdint>

#include "common/utf8.h"

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

bool continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at s[i] (Unicode's table of well-formed byte
// sequences), or 0.
size_t sequence_length(std::string_view s, size_t i) {
    const auto at = [&](size_t k) { return uint8_t(s[i + k]); };
    const size_t left = s.size() - i;
    const uint8_t b = at(0);
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) return left >= 2 && continuation(at(1)) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        if (left < 3 || !continuation(at(2))) return 0;
        // E0 below A0 would be an overlong form, ED above 9F a surrogate. So ED B3 BF (U+DCFF)
        // fails and becomes three escapes, not one unit that would come back as the single byte
        // FF.
        const uint8_t lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
        return at(1) >= lo && at(1) <= hi ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (left < 4 || !continuation(at(2)) || !continuation(at(3))) return 0;
        const uint8_t lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
        return at(1) >= lo && at(1) <= hi ? 4 : 0;
    }
    return 0;
}

}  // namespace

std::u16string path_from_native(std::string_view bytes) {
    std::u16string out;
    size_t run = 0;   // start of the valid text not yet decoded
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = sequence_length(bytes, i);
        if (n > 0) {
            i += n;
            continue;
        }
        out += utf8_to_wide(bytes.substr(run, i - run));
        // ASCII never gets here, so escapes span U+DC80 to U+DCFF, the range native_path turns
        // back.
        out += char16_t(kEscapeBase + uint8_t(bytes[i]));
        run = ++i;
    }
    return out + utf8_to_wide(bytes.substr(run));
}

std::string native_path(std::u16string_view path) {
    std::string out;
    size_t run = 0;   // start of the text not yet encoded
    for (size_t i = 0; i < path.size(); ++i) {
        const char16_t c = path[i];
        if (is_high_surrogate(c) && i + 1 < path.size() && is_low_surrogate(path[i + 1])) {
            // U+1F480 is D83D DC80: unskipped, its low half would go out as byte 80.
            ++i;   // a pair, whatever its low half
            continue;
        }
        if (c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF) {
            out += wide_to_utf8(path.substr(run, i - run));
            out += char(c - kEscapeBase);
            run = i + 1;
        }
    }
    return out + wide_to_utf8(path.substr(run));
}
