#include "envcheck/printer_switch.h"

#include "common/text.h"
#include "report/report_log.h"

std::u16string& remembered_printer() {
    static std::u16string name;
    return name;
}

std::optional<SwitchOutcome> switch_refusal(const PrinterInfo& current, bool pdf_printer_installed) {
    if (current.name.empty()) return SwitchOutcome::NoDefaultPrinter;
    if (current.is_virtual) return SwitchOutcome::AlreadyVirtual;
    if (!pdf_printer_installed) return SwitchOutcome::NoPdfPrinter;
    return std::nullopt;
}

bool pdf_printer_installed(const std::vector<PrinterEntry>& printers) {
    for (const PrinterEntry& p : printers)
        if (p.name == kPdfPrinterName) return true;
    return false;
}

ReportLine switch_not_done_line(const SwitchAttempt& attempt) {
    switch (attempt.outcome) {
        case SwitchOutcome::NoDefaultPrinter:
            return {u"[Printer] Switch failed: there is no default printer to switch from.", LineTone::Warning};
        case SwitchOutcome::AlreadyVirtual:
            return {u"[Printer] No switch needed: the default printer " + attempt.previous + u" is already a virtual printer."};
        case SwitchOutcome::NoPdfPrinter:
            return {u"[Printer] Switch failed: no PDF printer is installed (Microsoft Print to PDF was not found).",
                    LineTone::Warning};
        case SwitchOutcome::Switched:
        case SwitchOutcome::Refused:
            break;
    }
    return {u"[Printer] Switch failed: Windows refused to make Microsoft Print to PDF the default printer (error " +
                u16_decimal_unsigned(attempt.error) + u", blocked by policy or rights).",
            LineTone::Error};
}

std::optional<std::u16string> run_printer_switch(const PrinterSwitchEffects& effects) {
    std::u16string& remembered = remembered_printer();
    if (!remembered.empty()) {
        // A refused restore leaves the switch active; the next press or the exit tries again.
        if (!effects.restore(remembered)) return std::nullopt;
        append_report_line(u"[Printer] Restored default printer: " + remembered);
        remembered.clear();
        return u"";
    }
    if (!effects.ask_yes_no(kSwitchQuestionTitle, kSwitchQuestionText)) return std::nullopt;
    const SwitchAttempt attempt = effects.switch_to_pdf();
    if (attempt.outcome != SwitchOutcome::Switched || attempt.previous.empty()) {
        append_report_lines({switch_not_done_line(attempt)});
        return std::nullopt;
    }
    remembered = attempt.previous;
    append_report_line(u"[Printer] Switched. Original default: " + attempt.previous + u" (auto-restored on exit)");
    return kSwitchActiveStatus;
}

bool restore_remembered_printer(bool (*restore)(const std::u16string& name)) {
    const std::u16string& remembered = remembered_printer();
    if (remembered.empty()) return false;
    return restore(remembered);
}
