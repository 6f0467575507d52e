/*
 * Converts, formats, fills and compares UTF-16 text without consulting the locale. The functions
 * keep no state and return new strings or plain results. The case-insensitive tests all fold
 * through ascii_lower, so they agree on which letters match.
 */
#include "common/text.h"

#include <algorithm>

std::u16string ascii_to_u16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    // Unsigned, so that byte 0xE9 becomes U+00E9; a signed char would be extended to U+FFE9.
    for (unsigned char c : text) out.push_back(char16_t(c));
    return out;
}

std::string u16_to_ascii(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) out.push_back(c < 0x80 ? char(c) : '?');
    return out;
}

std::u16string fill_marks(std::u16string_view pattern, std::initializer_list<MarkValue> values) {
    std::u16string text;
    for (size_t at = 0; at < pattern.size();) {
        // The search for the closing brace starts at the opening one, so a stray "}" before it
        // stays plain text. Without an opening brace both results are npos.
        const size_t open = pattern.find(u'{', at), close = pattern.find(u'}', open);
        if (open == std::u16string_view::npos || close == std::u16string_view::npos) {
            text.append(pattern.substr(at));
            break;
        }
        text.append(pattern.substr(at, open - at));
        const std::u16string_view name = pattern.substr(open + 1, close - open - 1);
        const MarkValue* value = std::find_if(values.begin(), values.end(), [&](const MarkValue& v) { return v.name == name; });
        // With only n = "3" given, "{n} of {x}" becomes "3 of {x}".
        if (value != values.end()) text.append(value->value);
        else text.append(pattern.substr(open, close - open + 1));
        at = close + 1;
    }
    return text;
}

std::u16string u16_decimal_unsigned(uint64_t value) {
    char16_t buf[24];
    int n = 0;
    // Digits come out last first (305 is stored as 5, 0, 3) and are read back in reverse. The body
    // runs at least once, so 0 gives "0".
    do {
        buf[n++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    std::u16string out;
    while (n > 0) out.push_back(buf[--n]);
    return out;
}

std::u16string u16_decimal(int64_t value) {
    // Negated as unsigned, because the lowest int64_t has no positive counterpart and -value would
    // overflow.
    if (value < 0) return u"-" + u16_decimal_unsigned(uint64_t(0) - uint64_t(value));
    return u16_decimal_unsigned(uint64_t(value));
}

char16_t ascii_lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

std::u16string ascii_lower(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) c = ascii_lower(c);
    return out;
}

namespace {

bool equal_ignoring_case(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

}  // namespace

bool starts_with_ignoring_case(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && equal_ignoring_case(text.substr(0, prefix.size()), prefix);
}

bool ends_with_ignoring_case(std::u16string_view text, std::u16string_view ending) {
    // The size test comes first: with a longer ending the subtraction would wrap around.
    return text.size() >= ending.size() && equal_ignoring_case(text.substr(text.size() - ending.size()), ending);
}

bool contains_ignoring_case(std::u16string_view text, std::u16string_view word) {
    if (word.empty()) return true;
    return ascii_lower(text).find(ascii_lower(word)) != std::u16string::npos;
}
