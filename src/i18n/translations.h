// The translated interface texts of every language but Simplified Chinese and English
// (those two make the base table of strings.cpp).
#pragma once
#include <cstdint>
#include <span>

// One translated text of one key.
struct LanguageEntry {
    int32_t language;
    const char* key;
    const char16_t* text;
};

// One list per language, every key of the base table in each.
std::span<const std::span<const LanguageEntry>> language_entry_lists();
