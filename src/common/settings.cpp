/*
 * Keeps the process's one settings object and turns hang-threshold numbers and text into seconds
 * within the allowed range.
 */
#include "common/settings.h"

#include <algorithm>

AppSettings& app_settings() {
    static AppSettings settings;
    return settings;
}

const std::u16string& product_site_address() { return app_settings().site_address; }

uint32_t clamp_hang_seconds(uint64_t seconds) {
    return uint32_t(std::clamp<uint64_t>(seconds, kMinHangSeconds, kMaxHangSeconds));
}

uint32_t hang_seconds_from_text(std::u16string_view text) {
    while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
    if (text.empty()) return kDefaultHangSeconds;
    uint64_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return kDefaultHangSeconds;
        // Capping at 121 still lets the clamp see "too large": "9999" goes 9, 99, 121, 121 and
        // ends as 120.
        value = std::min<uint64_t>(value * 10 + uint64_t(c - u'0'), kMaxHangSeconds + 1);   // no overflow
    }
    return clamp_hang_seconds(value);
}
