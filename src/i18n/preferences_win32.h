// The preferences file on Windows: %APPDATA%\Tovrin\config.json.
#pragma once
#include <cstdint>
#include <string>

// The file's path; empty when the shell cannot name %APPDATA%.
std::u16string config_path();

// The language of the user's Windows interface (GetUserDefaultUILanguage).
int32_t system_default_language();

// Loads the string tables and sets the language the file names, or the system's.
void choose_startup_language();

// Writes the current language to the file, making its folder when needed; failures are ignored.
void save_preferences();
