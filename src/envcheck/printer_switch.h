// The temporary default-printer switch: "Microsoft Print to PDF" on the first press, the user's
// printer back on the second press and when Tovrin exits. The previous printer lives in memory
// only. The decisions and report lines are here; the spooler calls and the question box are
// in printer_switch_win32.cpp and reach this code as plain function pointers.
#pragma once
#include <optional>
#include <string>

#include "envcheck/environment_check.h"

inline constexpr char16_t kPdfPrinterName[] = u"Microsoft Print to PDF";
inline constexpr char16_t kSwitchQuestionTitle[] = u"Confirm Temp Switch";
inline constexpr char16_t kSwitchQuestionText[] =
    u"Temporarily switch the default printer to Microsoft Print to PDF?\n"
    u"Your original default printer is restored automatically when Tovrin exits.\n\nContinue?";
inline constexpr char16_t kSwitchActiveStatus[] = u"Temp virtual printer active - auto restored on exit";
inline constexpr char16_t kSwitchFailedLine[] =
    u"[Printer] Switch failed (already a virtual printer, or blocked by policy).";

// The printer the switch replaced; empty while no switch is active.
std::u16string& remembered_printer();

// Whether the default printer may be replaced: there is one and it is not a "Print to PDF" one.
bool switch_allowed(const PrinterInfo& current);

// The effects the action needs, so that it runs against fakes in tests.
struct PrinterSwitchEffects {
    bool (*ask_yes_no)(const std::u16string& title, const std::u16string& text) = nullptr;
    std::u16string (*switch_to_pdf)() = nullptr;             // the replaced printer, or empty
    bool (*restore)(const std::u16string& name) = nullptr;
};

// One press of the printer button: switch (after a Yes) or restore, with its report lines.
// Returns the status text the press sets ("" clears it), or nothing when it leaves the status
// as it was.
std::optional<std::u16string> run_printer_switch(const PrinterSwitchEffects& effects);

// At exit: puts the remembered printer back, without a log line and without leaving the
// switched state. Returns whether a restore was made and succeeded.
bool restore_remembered_printer(bool (*restore)(const std::u16string& name));
