/*
 * Keeps the network switch as a text value in the current user's registry hive. Reading and
 * writing open the key anew each time, so no state is held in memory.
 */
#include "cloud/network_switch_win32.h"

#include <windows.h>

#include "common/settings_win32.h"
#include "common/win32_handles.h"

bool network_enabled() {
    RegistryKey key;
    // A key that cannot be opened, as before the first store, counts as on.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_READ, key.receive()) != ERROR_SUCCESS) return true;
    return read_registry_text(key.get(), L"NetworkEnabled") != u"0";
}

void set_network_enabled(bool on) {
    RegistryKey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                        key.receive(), nullptr) != ERROR_SUCCESS)
        return;
    const wchar_t* data = on ? L"1" : L"0";
    // Four bytes: one digit and the terminating zero, two bytes each.
    RegSetValueExW(key.get(), L"NetworkEnabled", 0, REG_SZ, reinterpret_cast<const BYTE*>(data), 4);
}
