#include "common/text.h"

std::u16string ascii_to_u16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (unsigned char c : text) out.push_back(char16_t(c));
    return out;
}

std::string u16_to_ascii(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) out.push_back(c < 0x80 ? char(c) : '?');
    return out;
}

std::u16string u16_decimal_unsigned(uint64_t value) {
    char16_t buf[24];
    int n = 0;
    do {
        buf[n++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    std::u16string out;
    while (n > 0) out.push_back(buf[--n]);
    return out;
}

std::u16string u16_decimal(int64_t value) {
    if (value < 0) return u"-" + u16_decimal_unsigned(uint64_t(0) - uint64_t(value));
    return u16_decimal_unsigned(uint64_t(value));
}
