// Interface texts in every language of the language list, looked up by a short key.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

constexpr int32_t kLanguageCount = 14;   // ids 0..13; 14 ends the language list
constexpr int32_t kLanguageEnd = 14;
constexpr int32_t kEnglish = 4;
constexpr int32_t kSimplifiedChinese = 0;

struct Language {
    int32_t id;
    std::u16string_view name;   // the language's own name, shown on its chip
};

// The language list, closed by {14, ""}.
std::span<const Language> language_list();

// The keys of the base table, in table order.
std::span<const char* const> base_table_keys();

void load_language_tables();
const std::u16string& lookup_text(int32_t language, std::string_view key);
const std::u16string& tr(std::string_view key);

int32_t current_language();
void set_current_language(int32_t id);   // no checks; see set_language for the user-facing rule
