/*
 * Picks the one stack frame to blame for a hang and turns it into a category and a label. A first
 * pass takes frames in the order given and stops at the first print, font or non-system frame.
 * Only a stack made up wholly of system frames reaches a second pass, which looks for print and
 * font words in modules, paths and symbols. The code keeps no state, and file facts come in
 * through the caller's SystemFileFacts.
 */
#include "diagnosis/classify.h"

#include "common/text.h"

namespace {

// Entries must be lower case: they are compared exactly with a stem that module_stem has already
// lower-cased.
constexpr std::u16string_view kSystemModules[] = {
    u"ntdll.dll",    u"kernel32.dll", u"kernelbase.dll", u"user32.dll",   u"gdi32.dll",
    u"gdi32full.dll", u"msvcrt.dll",  u"ucrtbase.dll",   u"ole32.dll",    u"oleaut32.dll",
    u"combase.dll",  u"rpcrt4.dll",   u"advapi32.dll",   u"sechost.dll",  u"shell32.dll",
    u"shlwapi.dll",  u"comctl32.dll", u"comdlg32.dll",   u"imm32.dll",    u"msctf.dll",
    u"win32u.dll",   u"d3d11.dll",    u"dxgi.dll",       u"dwmapi.dll",   u"crypt32.dll",
    u"ws2_32.dll",   u"wininet.dll",  u"urlmon.dll",     u"clbcatq.dll",  u"propsys.dll",
    u"setupapi.dll", u"cfgmgr32.dll",
};

// Matched as substrings, so "ZwWaitFor" also covers ZwWaitForSingleObject.
constexpr std::u16string_view kWaitFunctions[] = {
    u"ZwWaitFor",       u"NtWaitFor", u"MsgWaitFor",       u"WaitForMultipleObjects",
    u"WaitForSingleObject", u"SleepEx", u"ZwDelayExecution", u"GetMessage",
    u"ZwRemoveIoCompletion", u"ZwUserGetMessage",
};

std::u16string_view before_last_dot(std::u16string_view name) {
    size_t dot = name.rfind(u'.');
    return dot == std::u16string_view::npos ? name : name.substr(0, dot);
}

bool has_print_trace(const StackFrame& f) {
    return frame_module_contains(f, u"print") || frame_module_contains(f, u"spool") ||
           frame_symbol_contains(f, u"Print") || frame_symbol_contains(f, u"Spool");
}

bool has_font_trace(const StackFrame& f) {
    return frame_module_contains(f, u"font") || frame_module_contains(f, u"dwrite") ||
           frame_symbol_contains(f, u"Font") || frame_symbol_contains(f, u"Glyph");
}

Classification verdict(HangCategory category, const StackFrame& frame, std::u16string label) {
    Classification c;
    c.category = category;
    c.blame_frame = frame;
    c.label = std::move(label);
    return c;
}

}  // namespace

std::u16string module_stem(const StackFrame& frame) {
    std::u16string full = ascii_lower(frame.module_name);
    if (ends_with_ignoring_case(full, u".dll") || ends_with_ignoring_case(full, u".drv") ||
        ends_with_ignoring_case(full, u".exe"))
        full.resize(full.size() - 4);   // the ending is the last "." and three letters
    return full;
}

// The order of the tests decides names that fit several: "CorelPrint.dll" is print, not cdr_core,
// because the print test runs first. System modules get no category of their own, so "ntdll.dll"
// comes out as third_party; callers need is_system_frame to tell them apart.
HangCategory module_category(const StackFrame& frame) {
    std::u16string full = ascii_lower(frame.module_name);
    // Engines that strip every extension leave ".cpg" only in the image path.
    if (ends_with_ignoring_case(full, u".cpg") || ends_with_ignoring_case(frame.image_path, u".cpg"))
        return kCategoryPlugin;
    std::u16string stem = module_stem(frame);
    if (stem == u"winspool" || stem == u"spoolss" || stem == u"localspl" || stem == u"win32spl")
        return kCategoryPrint;
    if (stem.find(u"print") != std::u16string::npos) return kCategoryPrint;
    if (stem.find(u"font") != std::u16string::npos) return kCategoryFont;
    if (stem == u"dwrite" || stem == u"ftlib" || stem == u"fontsub") return kCategoryFont;
    // Must stay ahead of the "crl" prefix test below, which would otherwise claim such names as
    // cdr_core.
    if (stem.find(u"crlfnt") != std::u16string::npos) return kCategoryFont;
    if (full.find(u"corel") != std::u16string::npos) return kCategoryCdrCore;
    if (full.starts_with(u"crl")) return kCategoryCdrCore;
    return kCategoryThirdParty;
}

// Any one of three tests is enough: a wait function in the symbol, whatever the module; a listed
// module; or a file under the system folder whose company name contains "Microsoft".
bool is_system_frame(const StackFrame& frame, const SystemFileFacts& facts) {
    if (!frame.symbol.empty()) {
        for (std::u16string_view wait : kWaitFunctions)
            if (contains_ignoring_case(frame.symbol, wait)) return true;
    }
    std::u16string stem = module_stem(frame);
    for (std::u16string_view module : kSystemModules)
        if (stem == before_last_dot(module)) return true;
    // Without a path, folder or reader the third test cannot be made, and the frame counts as
    // non-system.
    if (frame.image_path.empty() || facts.system_directory.empty() || !facts.company_name) return false;
    if (!starts_with_ignoring_case(frame.image_path, facts.system_directory)) return false;
    return facts.company_name(frame.image_path).find(u"Microsoft") != std::u16string::npos;
}

bool frame_module_contains(const StackFrame& frame, std::u16string_view word) {
    return contains_ignoring_case(frame.module_name, word) || contains_ignoring_case(frame.image_path, word);
}

bool frame_symbol_contains(const StackFrame& frame, std::u16string_view word) {
    return contains_ignoring_case(frame.symbol, word);
}

Classification classify_stack(const std::vector<StackFrame>& frames, const SystemFileFacts& facts) {
    if (frames.empty()) return Classification{};
    for (const StackFrame& f : frames) {
        // A frame with no module name, path or wait symbol is third_party and non-system, so it
        // ends the search with an empty label.
        const HangCategory c = module_category(f);
        // A print or font module decides even when it is only waiting.
        if (c == kCategoryPrint || c == kCategoryFont || !is_system_frame(f, facts))
            return verdict(c, f, f.module_name.empty() ? f.image_path : f.module_name);
    }
    // Frame order outranks kind: a font trace in the first frame beats a print trace in the
    // second. For example, gdi32.dll with symbol GetGlyphOutlineW passes the first loop as system
    // and gets the font label here.
    for (const StackFrame& f : frames) {
        if (has_print_trace(f)) return verdict(kCategoryPrint, f, std::u16string(kLabelPrintSystem));
        if (has_font_trace(f)) return verdict(kCategoryFont, f, std::u16string(kLabelFontSystem));
    }
    return verdict(kCategorySystemOnly, frames.front(), std::u16string(kLabelSystemWait));
}
