/*
 * Looks a category name up in a small fixed table; a new category needs its row here too, or its
 * name falls through to kCategoryUnclassified.
 */
#include "diagnosis/hang_category.h"

HangCategory category_from_name(std::string_view name) {
    struct Name {
        std::string_view text;
        HangCategory category;
    };
    static constexpr Name kNames[] = {
        {"plugin", kCategoryPlugin},      {"print", kCategoryPrint},
        {"font", kCategoryFont},          {"ole", kCategoryOle},
        {"cdr_core", kCategoryCdrCore},   {"third_party", kCategoryThirdParty},
        {"system_only", kCategorySystemOnly},
    };
    for (const Name& n : kNames)
        if (n.text == name) return n.category;
    return kCategoryUnclassified;
}
