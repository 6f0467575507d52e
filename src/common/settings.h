// Settings of this installation: compiled-in defaults that values under HKCU\Software\Tovrin
// may override (read once at start-up: load_app_settings in settings_win32.h).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The hang threshold setting HangSeconds (HKCU\Software\Tovrin, REG_SZ or REG_DWORD).
constexpr uint32_t kDefaultHangSeconds = 5;
constexpr uint32_t kMinHangSeconds = 2;
constexpr uint32_t kMaxHangSeconds = 120;

// A number outside 2..120 gives the nearest bound (0 and 1 give 2, 500 gives 120).
uint32_t clamp_hang_seconds(uint64_t seconds);
// Decimal text with optional spaces around it; a number is clamped as above, anything else
// (empty, signs, fractions, letters) gives the default.
uint32_t hang_seconds_from_text(std::u16string_view text);

struct AppSettings {
    std::u16string site_address = u"https://tovrin.orvane.com/";   // value "SiteAddress"
    std::u16string service_host = u"tovrin.orvane.com";            // value "ServiceHost"
    uint16_t service_port = 443;                                    // value "ServicePort" (string or DWORD)
    uint32_t hang_seconds = kDefaultHangSeconds;                     // value "HangSeconds" (string or DWORD)
};

AppSettings& app_settings();

// The product's web page, opened by the About page's button.
const std::u16string& product_site_address();
