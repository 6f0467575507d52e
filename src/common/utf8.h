// The one UTF-8 <-> UTF-16 codec: files, HTTP bodies, ZIP entry names, paths of the native
// tools. Its results are those of MultiByteToWideChar / WideCharToMultiByte with CP_UTF8 and
// no flags, so text reads the same whichever side of the platform boundary decodes it.
#pragma once
#include <string>
#include <string_view>

// Malformed input becomes U+FFFD: each maximal valid prefix of a broken sequence gives one,
// except that an overlong, surrogate or out-of-range second byte is replaced together with its
// lead, and a sequence cut by the end of the text gives one for all of its remaining bytes.
std::u16string utf8_to_wide(std::string_view bytes);

// Unpaired surrogates become U+FFFD.
std::string wide_to_utf8(std::u16string_view text);

// Appends the UTF-8 form of one code point, whatever it is (a lone surrogate too).
void append_utf8(std::string& out, char32_t code_point);

inline bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The code point of a high and a low surrogate.
inline char32_t code_point_of_pair(char16_t high, char16_t low) {
    return 0x10000 + ((char32_t(high) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
}
