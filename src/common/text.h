// Small text helpers shared by the portable core.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// Widens ASCII (or Latin-1) bytes to UTF-16 unit by unit.
std::u16string ascii_to_u16(std::string_view text);

// Narrows UTF-16 that is known to be ASCII (digits, tags); other units become '?'.
std::string u16_to_ascii(std::u16string_view text);

// A pattern with each "{name}" mark replaced by its value, in one pass: a value (a file name)
// is never searched for marks itself, and a mark without a value stays as it is.
struct MarkValue {
    std::u16string_view name;   // without the braces
    std::u16string_view value;
};
std::u16string fill_marks(std::u16string_view pattern, std::initializer_list<MarkValue> values);

// Decimal text of a number, as UTF-16.
std::u16string u16_decimal(int64_t value);
std::u16string u16_decimal_unsigned(uint64_t value);

// Case-insensitive for the ASCII letters only, as towlower compares in the C locale: other
// letters must match exactly.
char16_t ascii_lower(char16_t c);
std::u16string ascii_lower(std::u16string_view text);
bool starts_with_ignoring_case(std::u16string_view text, std::u16string_view prefix);
bool ends_with_ignoring_case(std::u16string_view text, std::u16string_view ending);
// An empty word is in everything.
bool contains_ignoring_case(std::u16string_view text, std::u16string_view word);
