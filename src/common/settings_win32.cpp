// Installation settings: compiled-in defaults, overridden by values under HKCU\Software\Tovrin.
#include "common/settings_win32.h"

#include <cstring>
#include <cwchar>

#include "common/settings.h"
#include "common/win32_handles.h"
#include "common/win32_text.h"

std::u16string read_registry_text(HKEY key, const wchar_t* name) {
    wchar_t buf[1024];
    // The size is in bytes and leaves one wchar_t free, so the null written below fits even after
    // 1023 characters; stored strings may lack their own.
    DWORD type = 0, size = sizeof(buf) - sizeof(wchar_t);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS) return {};
    if (type != REG_SZ) return {};
    buf[size / sizeof(wchar_t)] = 0;
    return from_wide(buf);
}

uint32_t read_hang_seconds() {
    // Room for any number worth reading; a longer text is no number of seconds anyway.
    wchar_t buffer[64] = {};
    DWORD type = 0, size = sizeof(buffer) - sizeof(wchar_t);
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, kSettingsKeyPath, L"HangSeconds",
                                        RRF_RT_REG_SZ | RRF_RT_REG_DWORD, &type, buffer, &size);
    if (status != ERROR_SUCCESS) return kDefaultHangSeconds;
    if (type == REG_DWORD) {
        DWORD seconds = 0;
        // The DWORD's four bytes arrive in the text buffer, so they are copied out rather than
        // read through a wchar_t pointer.
        memcpy(&seconds, buffer, sizeof(seconds));
        return clamp_hang_seconds(seconds);
    }
    return hang_seconds_from_text(from_wide(buffer));   // RegGetValueW ends a REG_SZ with a null
}

void load_app_settings() {
    // Done before the key is opened: read_hang_seconds finds its value by path, and the early
    // return below must not skip it.
    app_settings().hang_seconds = read_hang_seconds();
    RegistryKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_READ, key.receive()) != ERROR_SUCCESS) return;
    AppSettings& s = app_settings();
    for (auto [name, value] : {std::pair{L"SiteAddress", &s.site_address}, std::pair{L"ServiceHost", &s.service_host}}) {
        std::u16string text = read_registry_text(key.get(), name);
        // An absent or empty value leaves the compiled-in default standing.
        if (!text.empty()) *value = std::move(text);
    }
    DWORD type = 0, port = 0, size = sizeof(port);
    // Only four bytes are offered. Text such as "443" needs more and fails here, shorter text is
    // turned away by its type, and both are then read as text below.
    if (RegQueryValueExW(key.get(), L"ServicePort", nullptr, &type, reinterpret_cast<BYTE*>(&port), &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD && port > 0 && port < 65536) {
        s.service_port = uint16_t(port);
        return;
    }
    const std::u16string text = read_registry_text(key.get(), L"ServicePort");
    // wcstol stops at the first character that is no digit: "8443x" gives 8443, "abc" gives 0.
    // Zero, negative and too large numbers keep the port as it was.
    const long n = text.empty() ? 0 : wcstol(to_wide(text).c_str(), nullptr, 10);
    if (n > 0 && n < 65536) s.service_port = uint16_t(n);
}
