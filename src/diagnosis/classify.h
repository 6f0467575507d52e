// What a hung thread is blocked in: the category, the frame to blame and the suspect's label.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diagnosis/rules.h"
#include "diagnosis/stack_frame.h"

struct Classification {
    int32_t category = kCategoryUnclassified;   // a HangCategory
    StackFrame blame_frame;                      // copy of the deciding frame; empty for an empty stack
    std::u16string label;                        // suspect module, or one of the fixed system labels
};

// Facts about files on the machine that the third system-frame test needs. Gathered by the
// Win32 layer (system_file_facts_win32.h); the default knows no system folder, so that test fails.
struct SystemFileFacts {
    std::u16string system_directory;   // GetSystemDirectoryW; empty when unknown
    // "CompanyName" of a file's version resource; empty when the file has none.
    std::u16string (*company_name)(const std::u16string& path) = nullptr;
};

inline constexpr std::u16string_view kLabelPrintSystem = u"Print subsystem (system)";
inline constexpr std::u16string_view kLabelFontSystem = u"Font subsystem (system)";
inline constexpr std::u16string_view kLabelSystemWait = u"System-level wait (submit to analyze further)";

// Lower-cases ASCII letters only, as towlower does in the C locale.
std::u16string ascii_lower(std::u16string_view text);

// Plain substring search on the lower-cased texts; an empty word is in everything.
bool contains_ignoring_case(std::u16string_view text, std::u16string_view word);

// The lower-cased module name without a ".dll", ".drv" or ".exe" ending.
std::u16string module_stem(const StackFrame& frame);

// Per-frame category from the module alone: plugin, print, font, cdr_core or third_party.
int32_t module_category(const StackFrame& frame);

// A frame that only shows the thread waiting inside Windows.
bool is_system_frame(const StackFrame& frame, const SystemFileFacts& facts = {});

bool frame_module_contains(const StackFrame& frame, std::u16string_view word);
bool frame_symbol_contains(const StackFrame& frame, std::u16string_view word);

Classification classify_stack(const std::vector<StackFrame>& frames, const SystemFileFacts& facts = {});
