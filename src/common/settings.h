// Settings of this installation: compiled-in defaults that values under HKCU\Software\Tovrin
// may override (read once at start-up: load_app_settings in settings_win32.h).
#pragma once
#include <cstdint>
#include <string>

struct AppSettings {
    std::u16string site_address = u"https://tovrin.orvane.com/";   // value "SiteAddress"
    std::u16string service_host = u"tovrin.orvane.com";            // value "ServiceHost"
    uint16_t service_port = 443;                                    // value "ServicePort" (string or DWORD)
};

AppSettings& app_settings();

// The product's web page, opened by the About page's button.
const std::u16string& product_site_address();
