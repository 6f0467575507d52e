// Writes the raw NetworkEnabled value under HKCU\Software\Tovrin, of any type, for the
// tests of how the network switch reads it.
#pragma once
#include <windows.h>

#include <cwchar>

#include <gtest/gtest.h>

inline void set_switch_value(DWORD type, const void* data, DWORD size) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Tovrin", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"NetworkEnabled", 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
}

inline void set_switch_text(const wchar_t* text) {
    set_switch_value(REG_SZ, text, DWORD((std::wcslen(text) + 1) * sizeof(wchar_t)));
}
