// The hang threshold as the registry gives it: HangSeconds under HKCU\Software\Tovrin.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/settings_win32.h"

namespace {

constexpr wchar_t kKey[] = L"Software\\Tovrin";
constexpr wchar_t kValue[] = L"HangSeconds";

// The size is in bytes and the data is stored as given, so a caller can also write a string
// without its terminating null. A failed assertion returns from this helper only; the test goes
// on.
void set_value(DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, kValue, type, data, size), ERROR_SUCCESS);
}

void set_text(const std::wstring& text) {
    // The size counts the terminating null: "15" is stored as 3 characters, 6 bytes.
    set_value(REG_SZ, text.c_str(), DWORD((text.size() + 1) * sizeof(wchar_t)));
}

void set_number(DWORD n) { set_value(REG_DWORD, &n, sizeof(n)); }

TEST(HangSecondsSetting, ReadAsTextOrNumber) {
    // The result is not checked, since the value may not be there to delete.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, kValue);
    EXPECT_EQ(read_hang_seconds(), 5u) << "absent";

    for (auto [number, seconds] : {std::pair<DWORD, uint32_t>{30, 30}, {1, 2}, {1000, 120}}) {
        set_number(number);
        EXPECT_EQ(read_hang_seconds(), seconds) << "REG_DWORD " << number;
    }
    // A text of 500 is clamped to 120, but 200 digits give the default of 5, just as a word does.
    for (auto [text, seconds] : {std::pair<std::wstring, uint32_t>{L"15", 15}, {L"500", 120}, {L"soon", 5},
                                 {std::wstring(200, L'7'), 5}}) {
        set_text(text);
        EXPECT_EQ(read_hang_seconds(), seconds) << "REG_SZ of " << text.size() << " characters";
    }
    // Without its terminating null, as a careless writer leaves it.
    set_value(REG_SZ, L"9", sizeof(wchar_t));
    EXPECT_EQ(read_hang_seconds(), 9u);
    const BYTE bytes[] = {10, 0, 0, 0};
    set_value(REG_BINARY, bytes, sizeof(bytes));
    EXPECT_EQ(read_hang_seconds(), 5u) << "REG_BINARY";
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, kValue);
}

}  // namespace
