// Printers, fonts and the GDI quota made in the test prefix's registry, the way the spooler
// keeps them without CUPS. Shared by the Win32 tests and the GUI test's probe.
#pragma once
#include <windows.h>
#include <winspool.h>

#include <string>

namespace fixture {

// None of these paths names its root. The printers and fonts keys are used under
// HKEY_LOCAL_MACHINE and the two user keys under HKEY_CURRENT_USER, so a caller has to pair path
// and root itself.
inline const wchar_t kPrintersKey[] = L"System\\CurrentControlSet\\Control\\Print\\Printers";
inline const wchar_t kUserWindowsKey[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
inline const wchar_t kUserDevicesKey[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices";
inline const wchar_t kFontsKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
inline const wchar_t kMachineWindowsKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows";

inline bool set_string(HKEY root, const wchar_t* path, const wchar_t* name, const std::wstring& value) {
    HKEY key;
    // Creating rather than opening lets this work in a fresh prefix: missing parent keys are made
    // and an existing key is just opened with its other values kept.
    if (RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) return false;
    // The registry wants the size in bytes with the closing zero included, so a three-character
    // value is stored as (3 + 1) * 2 = 8 bytes.
    LONG rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             DWORD((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

inline bool set_dword(HKEY root, const wchar_t* path, const wchar_t* name, DWORD value) {
    HKEY key;
    if (RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) return false;
    LONG rc = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// A missing key or value is not an error here, since the value is gone either way; nothing is
// reported to the caller.
inline void delete_value(HKEY root, const wchar_t* path, const wchar_t* name) {
    HKEY key;
    if (RegOpenKeyExW(root, path, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    RegDeleteValueW(key, name);
    RegCloseKey(key);
}

// Deletes every value of a key (the key itself stays).
inline void delete_all_values(HKEY root, const wchar_t* path) {
    HKEY key;
    if (RegOpenKeyExW(root, path, 0, KEY_READ | KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    // Index 0 is read each time because a deletion moves the remaining values down; counting up
    // would skip some. A failed deletion must end the loop, or the same value would come back
    // forever.
    for (;;) {
        wchar_t name[16384];
        // Set again on each pass, because the call replaces it with the length of the name it
        // found.
        DWORD len = 16384;
        if (RegEnumValueW(key, 0, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        if (RegDeleteValueW(key, name) != ERROR_SUCCESS) break;
    }
    RegCloseKey(key);
}

// No printers at all and no default.
inline void clear_printers() {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPrintersKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        for (;;) {
            wchar_t name[512];
            DWORD len = 512;
            if (RegEnumKeyExW(key, 0, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            // Removes the printer's key with everything below it, which again brings the next
            // printer to index 0.
            if (RegDeleteTreeW(key, name) != ERROR_SUCCESS) break;
        }
        RegCloseKey(key);
    }
    // The user's device list and default are kept apart from the printer keys, so without these
    // two steps they would still name deleted printers.
    delete_all_values(HKEY_CURRENT_USER, kUserDevicesKey);
    delete_value(HKEY_CURRENT_USER, kUserWindowsKey, L"Device");
}

inline bool add_printer(const std::wstring& name, const std::wstring& port, DWORD attributes = 0x40,
                        DWORD status = 0) {
    // The name becomes one step of the key path, so a backslash in it would create nested keys
    // instead of one printer.
    std::wstring path = std::wstring(kPrintersKey) + L"\\" + name;
    // The steps stop at the first failure and what was written before it stays. The last one lists
    // the printer for the user: "Lab" on "LPT1:" gives a value named Lab holding "winspool,LPT1:".
    return set_string(HKEY_LOCAL_MACHINE, path.c_str(), L"Name", name) &&
           set_string(HKEY_LOCAL_MACHINE, path.c_str(), L"Port", port) &&
           set_string(HKEY_LOCAL_MACHINE, path.c_str(), L"Printer Driver", L"Generic / Text Only") &&
           set_dword(HKEY_LOCAL_MACHINE, path.c_str(), L"Attributes", attributes) &&
           set_dword(HKEY_LOCAL_MACHINE, path.c_str(), L"Status", status) &&
           set_string(HKEY_CURRENT_USER, kUserDevicesKey, name.c_str(), L"winspool," + port);
}

// Writes the default the way the spooler does; the name need not be a known printer.
inline bool set_default_device(const std::wstring& name, const std::wstring& port) {
    return set_string(HKEY_CURRENT_USER, kUserWindowsKey, L"Device", name + L",winspool," + port);
}

inline std::wstring default_printer() {
    wchar_t name[256] = {};
    // Counted in characters, closing zero included. A name that does not fit makes the call fail,
    // which looks the same to the caller as having no default: an empty string.
    DWORD size = 256;
    return GetDefaultPrinterW(name, &size) ? std::wstring(name) : std::wstring();
}

// Exactly count font values under HKLM (Wine's own ones removed first).
inline void set_font_count(unsigned count) {
    delete_all_values(HKEY_LOCAL_MACHINE, kFontsKey);
    for (unsigned i = 0; i < count; ++i) {
        // The number keeps each value name distinct; equal names would overwrite each other and
        // the count would fall short. A count of 2 gives testfont0.ttf and testfont1.ttf, as
        // registry values only, and 0 leaves the key empty.
        std::wstring name = L"Test Font " + std::to_wstring(i) + L" (TrueType)";
        set_string(HKEY_LOCAL_MACHINE, kFontsKey, name.c_str(), L"testfont" + std::to_wstring(i) + L".ttf");
    }
}

}  // namespace fixture
