// The temporary default-printer switch: "Microsoft Print to PDF" on the first press, the user's
// printer back on the second press and when Tovrin exits. The previous printer lives in memory
// only. The decisions and report lines are here; the spooler calls and the question box are
// in printer_switch_win32.cpp and reach this code as plain function pointers.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "envcheck/environment_check.h"
#include "report/report_log.h"

inline constexpr char16_t kPdfPrinterName[] = u"Microsoft Print to PDF";
inline constexpr char16_t kSwitchQuestionTitle[] = u"Confirm Temp Switch";
inline constexpr char16_t kSwitchQuestionText[] =
    u"Temporarily switch the default printer to Microsoft Print to PDF?\n"
    u"Your original default printer is restored automatically when Tovrin exits.\n\nContinue?";
inline constexpr char16_t kSwitchActiveStatus[] = u"Temp virtual printer active - auto restored on exit";

// The printer the switch replaced; empty while no switch is active.
std::u16string& remembered_printer();

// How an attempt to switch ended.
enum class SwitchOutcome {
    Switched,           // the PDF printer is the default now
    NoDefaultPrinter,   // there is no printer to switch from
    AlreadyVirtual,     // the default is a "Print to PDF" printer already
    NoPdfPrinter,       // there is no "Microsoft Print to PDF" to switch to
    Refused,            // the spooler refused the change (policy, rights)
};
struct SwitchAttempt {
    SwitchOutcome outcome = SwitchOutcome::Refused;
    std::u16string previous;   // the default printer before; empty when there was none
    uint32_t error = 0;        // Refused: the spooler's error code
};

// What stops a switch before the spooler is asked, if anything: no default printer, one that
// is virtual already, no PDF printer to switch to (in that order).
std::optional<SwitchOutcome> switch_refusal(const PrinterInfo& current, bool pdf_printer_installed);

// Whether the printer list holds the PDF printer.
bool pdf_printer_installed(const std::vector<PrinterEntry>& printers);

// The report line of an attempt that did not switch, saying what is true.
ReportLine switch_not_done_line(const SwitchAttempt& attempt);

// The effects the action needs, so that it runs against fakes in tests.
struct PrinterSwitchEffects {
    bool (*ask_yes_no)(const std::u16string& title, const std::u16string& text) = nullptr;
    SwitchAttempt (*switch_to_pdf)() = nullptr;
    bool (*restore)(const std::u16string& name) = nullptr;
};

// One press of the printer button: switch (after a Yes) or restore, with its report lines.
// Returns the status text the press sets ("" clears it), or nothing when it leaves the status
// as it was.
std::optional<std::u16string> run_printer_switch(const PrinterSwitchEffects& effects);

// At exit: puts the remembered printer back, without a log line and without leaving the
// switched state. Returns whether a restore was made and succeeded.
bool restore_remembered_printer(bool (*restore)(const std::u16string& name));
