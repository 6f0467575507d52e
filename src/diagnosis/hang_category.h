// What a hung main thread is blocked in.
#pragma once
#include <cstdint>
#include <string_view>

// The numbers travel in submissions, the names in signature documents.
enum HangCategory : int32_t {
    kCategoryPlugin = 0,
    kCategoryPrint = 1,
    kCategoryFont = 2,
    kCategoryOle = 3,
    kCategoryCdrCore = 4,
    kCategoryThirdParty = 5,
    kCategorySystemOnly = 6,
    kCategoryUnclassified = 7,
    kNoCategory = -1,   // nothing captured yet
};

// Category of a signature document's "category" text (exact case); anything else is unclassified.
HangCategory category_from_name(std::string_view name);
