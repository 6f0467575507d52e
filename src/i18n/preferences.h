// The saved interface language: reading and writing config.json, and the start-up choice.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Language id for a Windows LANGID (GetUserDefaultUILanguage).
int32_t language_for_langid(uint16_t langid);

// The language a preferences file's text selects. The reader is deliberately tolerant: it
// looks for "lang", the first ':' after it and an integer read as _wtoi does. Out-of-range
// numbers and missing keys fall back to system_default (and that to English).
int32_t language_from_preferences(std::u16string_view text, int32_t system_default);

// The file content for a language: {"lang":N} and a line break (the stream writes CR LF).
std::string format_preferences(int32_t language);

// Sets the current language; an id past the language list becomes English.
void set_language(uint32_t id);

// Language id of the language list entry at a position; English outside the list.
int32_t language_at(int32_t position);
