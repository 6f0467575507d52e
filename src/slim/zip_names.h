// How entry names of a ZIP archive match: ordinal, case-insensitive, with backslash and slash
// the same, as the platform's ordinal comparison ignoring case would say.
#pragma once
#include <string_view>

bool zip_names_equal(std::u16string_view a, std::u16string_view b);
bool zip_name_has_prefix(std::u16string_view name, std::u16string_view prefix);

// The upper-case form of one UTF-16 unit, as ordinal case-insensitive comparison uses it.
char16_t zip_fold_case(char16_t c);
