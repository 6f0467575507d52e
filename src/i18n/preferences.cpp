#include "i18n/preferences.h"

#include "i18n/strings.h"

int32_t language_for_langid(uint16_t langid) {
    switch (langid) {
        case 0x0404: case 0x0804: case 0x1004: return 0;
        case 0x0407: return 6;
        case 0x040C: return 5;
        case 0x0C0A: return 12;
        case 0x0410: return 7;
        case 0x0816: return 10;
        case 0x0411: return 8;
        default: return kEnglish;
    }
}

namespace {

bool is_wtoi_space(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// _wtoi: leading white space, an optional sign, decimal digits; 0 when no digit follows.
// Overflow wraps like the 32-bit arithmetic of the C runtime's conversion.
int32_t wtoi(std::u16string_view s) {
    size_t i = 0;
    while (i < s.size() && is_wtoi_space(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
    uint32_t value = 0;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') value = value * 10u + uint32_t(s[i++] - u'0');
    return int32_t(negative ? 0u - value : value);
}

bool is_language_id(int64_t id) { return id >= 0 && id < kLanguageCount; }

int32_t known_or_english(int32_t language) { return is_language_id(language) ? language : kEnglish; }

}  // namespace

int32_t language_from_preferences(std::u16string_view text, int32_t system_default) {
    if (text.size() >= 6) {
        size_t key = text.find(u"\"lang\"");
        if (key != std::u16string_view::npos) {
            size_t colon = text.find(u':', key);
            if (colon != std::u16string_view::npos) {
                int32_t n = wtoi(text.substr(colon + 1));
                if (!is_language_id(n)) n = system_default;
                return known_or_english(n);
            }
        }
    }
    return known_or_english(system_default);
}

std::string format_preferences(int32_t language) {
    return "{\"lang\":" + std::to_string(language) + "}\n";
}

void set_language(uint32_t id) { set_current_language(is_language_id(id) ? int32_t(id) : kEnglish); }

int32_t language_at(int32_t position) {
    auto list = language_list();
    // The last record is the end marker.
    if (position < 0 || size_t(position) + 1 >= list.size()) return kEnglish;
    return list[size_t(position)].id;
}
