#include "common/utf8.h"

#include <cstdint>

std::u16string utf8_to_wide(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size(), i = 0;
    while (i < n) {
        unsigned b = p[i];
        if (b < 0x80) {
            out += char16_t(b);
            ++i;
            continue;
        }
        // Length and the allowed range of the second byte. A malformed sequence becomes one
        // U+FFFD for its valid prefix; the byte that breaks it starts afresh.
        int len = 0;
        unsigned lo = 0x80, hi = 0xBF, cp = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            cp = b & 0x0F;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            cp = b & 0x07;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        if (i + size_t(len) > n) {
            // Cut by the end of the text: one U+FFFD for the rest when it is all continuation
            // bytes, as the platform's conversion does.
            size_t k = i + 1;
            while (k < n && (p[k] & 0xC0) == 0x80) ++k;
            if (k == n) {
                out += u'\uFFFD';
                break;
            }
        }
        size_t j = i + 1;
        bool ok = true;
        for (int k = 1; k < len; ++k, ++j) {
            unsigned c = j < n ? p[j] : 0x100;
            if (c < 0x80 || c > 0xBF) {
                ok = false;
                break;
            }
            if (k == 1 && (c < lo || c > hi)) {
                // Overlong, surrogate or beyond U+10FFFF: the platform replaces the lead and
                // this byte together.
                ++j;
                ok = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        i = j;
        if (!ok) {
            out += u'\uFFFD';
        } else if (cp >= 0x10000) {
            cp -= 0x10000;
            out += char16_t(0xD800 | (cp >> 10));
            out += char16_t(0xDC00 | (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

void append_utf8(std::string& out, char32_t code_point) {
    const uint32_t c = code_point;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string wide_to_utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (is_high_surrogate(c) && i + 1 < n && is_low_surrogate(text[i + 1])) {
            append_utf8(out, code_point_of_pair(c, text[i + 1]));
            ++i;
        } else {
            append_utf8(out, is_high_surrogate(c) || is_low_surrogate(c) ? U'\uFFFD' : char32_t(c));
        }
    }
    return out;
}
