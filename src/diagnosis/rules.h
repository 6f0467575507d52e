// Hang signatures: the rule record, the built-in base rules and matching a classified stack.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diagnosis/classify.h"
#include "diagnosis/hang_category.h"
#include "diagnosis/stack_frame.h"

struct DiagnosisRule {
    std::string id;            // same id (byte for byte) = same rule
    HangCategory category = kCategoryUnclassified;
    std::u16string module;     // found in the blame frame's module name or image path; empty = any
    std::u16string func;       // found in any frame's function name; empty = any
    std::u16string title;      // never empty in a rule list
    std::u16string severity;
    std::u16string advice;
};

// The base rules every rule list starts with, in order.
std::vector<DiagnosisRule> builtin_rules();


struct MatchResult {
    bool matched = false;
    const DiagnosisRule* rule = nullptr;   // into the rule list; valid until the list changes
    std::u16string title;                  // fallback verdict; empty when a rule matched
    std::u16string advice;
};

// Headline and advice used when no rule explains a category.
struct FallbackVerdict {
    std::u16string_view title;
    std::u16string_view advice;
};
FallbackVerdict fallback_verdict(HangCategory category);

// Specific rules (module or func set) first, then generic ones, each pass in list order;
// the first rule of the classification's category whose texts are found wins.
MatchResult match_rules(const std::vector<DiagnosisRule>& rules, const Classification& classification,
                        const std::vector<StackFrame>& frames);
