// Where the installation's settings live on Windows: string (or DWORD) values under
// HKEY_CURRENT_USER\Software\Tovrin, beside the network switch's value.
#pragma once
#include <windows.h>

#include <string>

inline constexpr wchar_t kSettingsKeyPath[] = L"Software\\Tovrin";   // below HKEY_CURRENT_USER

// A REG_SZ value of an open key, at most 1023 characters; empty when it is absent, empty or
// of another type.
std::u16string read_registry_text(HKEY key, const wchar_t* name);

// HangSeconds: a REG_DWORD is clamped to 2..120, a REG_SZ read as hang_seconds_from_text;
// absent, of another type or unreadable: the default, 5.
uint32_t read_hang_seconds();

// Reads the values that override the compiled-in settings (once, at start-up).
void load_app_settings();
