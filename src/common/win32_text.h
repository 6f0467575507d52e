// The one conversion at the Win32 boundary: UTF-16 of the core <-> wchar_t of Windows.
// Both are 16-bit code units on Windows, so this is a plain copy.
#pragma once
#include <string>
#include <string_view>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 code is built for Windows only");

inline std::wstring to_wide(std::u16string_view text) {
    return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

inline std::u16string from_wide(std::wstring_view text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.data()), text.size());
}

inline std::u16string from_wide(const wchar_t* text) {
    return text ? from_wide(std::wstring_view(text)) : std::u16string();
}
