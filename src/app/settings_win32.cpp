// Installation settings: compiled-in defaults, overridden by values under HKCU\Software\Tovrin.
#include <windows.h>

#include <cwchar>

#include "app/settings.h"
#include "app/window_win32.h"
#include "common/win32_text.h"

namespace {

// Changes out only on success, so a value that is missing, empty, of another type or too long
// leaves the caller's default in place.
bool read_string(HKEY key, const wchar_t* name, std::u16string& out) {
    wchar_t buf[1024];
    // One character is held back for the terminator written below, as the registry may hold a
    // string without one; at most 1023 characters are read.
    DWORD type = 0, size = sizeof(buf) - sizeof(wchar_t);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS) return false;
    if (type != REG_SZ) return false;
    buf[size / sizeof(wchar_t)] = 0;
    if (buf[0] == 0) return false;
    out = from_wide(buf);
    return true;
}

}  // namespace

void load_app_settings() {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Tovrin", 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    AppSettings& s = app_settings();
    read_string(key, L"SiteAddress", s.site_address);
    read_string(key, L"ServiceHost", s.service_host);
    DWORD type = 0, port = 0, size = sizeof(port);
    std::u16string text;
    // The port may be a number or a string; a number outside 1..65535 fails the string reading
    // too, and the default stays.
    if (RegQueryValueExW(key, L"ServicePort", nullptr, &type, reinterpret_cast<BYTE*>(&port), &size) == ERROR_SUCCESS &&
        type == REG_DWORD && port > 0 && port < 65536) {
        s.service_port = uint16_t(port);
    } else if (read_string(key, L"ServicePort", text)) {
        // Parsing stops at the first character that is no digit: "8443x" gives 8443, while "abc"
        // gives 0 and is refused.
        long n = wcstol(to_wide(text).c_str(), nullptr, 10);
        if (n > 0 && n < 65536) s.service_port = uint16_t(n);
    }
    RegCloseKey(key);
}
