/*
 * Converts between UTF-8 and UTF-16 without reporting errors: malformed input becomes U+FFFD and
 * the conversion carries on after it. Both directions work one code point at a time, splitting or
 * joining surrogate pairs above U+FFFF. Malformed text therefore does not survive a round trip.
 */
#include "slim/slim_text.h"

#include <cstdint>

std::u16string decode_utf8_lossy(std::string_view bytes) {
    std::u16string out;
    // UTF-16 never needs more units than UTF-8 has bytes, so this one reservation is enough.
    out.reserve(bytes.size());
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        const uint8_t b = uint8_t(bytes[i]);
        if (b < 0x80) {
            out.push_back(char16_t(b));
            ++i;
            continue;
        }
        int need;
        uint32_t cp;
        uint32_t lo = 0x80, hi = 0xBF;   // allowed range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1, cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2, cp = b & 0x0F;
            if (b == 0xE0) lo = 0xA0;        // no overlong forms
            if (b == 0xED) hi = 0x9F;        // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3, cp = b & 0x07;
            // A lower second byte would be an overlong form of a value below U+10000.
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;        // nothing above U+10FFFF
        } else {
            // Stray continuation bytes, C0, C1 and anything above F4 cannot start a sequence; one
            // byte is skipped.
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool good = true;
        for (int k = 0; k < need; ++k, ++j) {
            const uint8_t c = j < n ? uint8_t(bytes[j]) : 0;
            const uint32_t min = k == 0 ? lo : 0x80, max = k == 0 ? hi : 0xBF;
            if (j >= n || c < min || c > max) {
                good = false;
                break;
            }
            // E2 82 AC builds 2, then 0x82, then 0x20AC.
            cp = cp << 6 | (c & 0x3F);
        }
        if (!good) {
            // The maximal valid prefix counts as one bad sequence.
            out.push_back(u'\uFFFD');
            // j stands on the byte that broke the sequence, which is read again as a start: E2 82
            // 41 gives U+FFFD and then A.
            i = j;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            // U+1F600 leaves 0xF600, giving D83D and DE00.
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        i = j;
    }
    return out;
}

std::string encode_utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra increment skips the
            // low half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            // U+00E9 becomes C3 A9.
            out.push_back(char(0xC0 | cp >> 6));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | cp >> 12));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | cp >> 18));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}
