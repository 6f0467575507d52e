#include <windows.h>

#include "cloud/network_switch.h"

bool network_enabled() {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Tovrin", 0, KEY_READ, &key) != ERROR_SUCCESS) return true;
    wchar_t text[64] = {};   // 128 bytes, zeroed
    DWORD type = 0, size = sizeof(text);
    LONG rc = RegQueryValueExW(key, L"NetworkEnabled", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return true;
    text[63] = 0;
    return !(text[0] == L'0' && text[1] == 0);
}

void set_network_enabled(bool on) {
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Tovrin", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    const wchar_t* data = on ? L"1" : L"0";
    RegSetValueExW(key, L"NetworkEnabled", 0, REG_SZ, reinterpret_cast<const BYTE*>(data), 4);
    RegCloseKey(key);
}
