// What a hung thread is blocked in: the category, the frame to blame and the suspect's label.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diagnosis/hang_category.h"
#include "diagnosis/stack_frame.h"

struct Classification {
    HangCategory category = kCategoryUnclassified;
    StackFrame blame_frame;                      // copy of the deciding frame; empty for an empty stack
    std::u16string label;                        // suspect module, or one of the fixed system labels
};

// Facts about files on the machine that the third system-frame test needs, gathered by the
// capture action (system_file_facts in capture_win32.h). The default knows no system folder,
// so that test fails.
struct SystemFileFacts {
    std::u16string system_directory;   // GetSystemDirectoryW; empty when unknown
    // "CompanyName" of a file's version resource; empty when the file has none.
    std::u16string (*company_name)(const std::u16string& path) = nullptr;
};

inline constexpr std::u16string_view kLabelPrintSystem = u"Print subsystem (system)";
inline constexpr std::u16string_view kLabelFontSystem = u"Font subsystem (system)";
inline constexpr std::u16string_view kLabelSystemWait = u"System-level wait (submit to analyze further)";

// The lower-cased module name without a ".dll", ".drv" or ".exe" ending.
std::u16string module_stem(const StackFrame& frame);

// Per-frame category from the module alone: plugin, print, font, cdr_core or third_party.
HangCategory module_category(const StackFrame& frame);

// A frame that only shows the thread waiting inside Windows.
bool is_system_frame(const StackFrame& frame, const SystemFileFacts& facts = {});

bool frame_module_contains(const StackFrame& frame, std::u16string_view word);
bool frame_symbol_contains(const StackFrame& frame, std::u16string_view word);

Classification classify_stack(const std::vector<StackFrame>& frames, const SystemFileFacts& facts = {});
