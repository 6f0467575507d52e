// Hang signatures: the rule record, the built-in base rules and the category names.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What a hung main thread is blocked in. The numbers travel in submissions.
enum HangCategory : int32_t {
    kCategoryPlugin = 0,
    kCategoryPrint = 1,
    kCategoryFont = 2,
    kCategoryOle = 3,
    kCategoryCdrCore = 4,
    kCategoryThirdParty = 5,
    kCategorySystemOnly = 6,
    kCategoryUnclassified = 7,
};

struct DiagnosisRule {
    std::string id;            // same id (byte for byte) = same rule
    int32_t category = kCategoryUnclassified;
    std::u16string module;     // found in the blame frame's module name or image path; empty = any
    std::u16string func;       // found in any frame's function name; empty = any
    std::u16string title;      // never empty in a rule list
    std::u16string severity;
    std::u16string advice;
};

// The four base rules every rule list starts with, in order.
std::vector<DiagnosisRule> builtin_rules();

// Category of a rule file's "category" text (exact case); anything else is unclassified.
int32_t category_from_name(std::string_view name);
