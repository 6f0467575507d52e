#include "envcheck/printer_switch.h"

#include "report/report_log.h"

std::u16string& remembered_printer() {
    static std::u16string name;
    return name;
}

bool switch_allowed(const PrinterInfo& current) { return !current.name.empty() && !current.is_virtual; }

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
    std::u16string previous = effects.switch_to_pdf();
    if (previous.empty()) {
        append_report_line(kSwitchFailedLine, LineTone::Error);
        return std::nullopt;
    }
    remembered = previous;
    append_report_line(u"[Printer] Switched. Original default: " + previous + u" (auto-restored on exit)");
    return kSwitchActiveStatus;
}

bool restore_remembered_printer(bool (*restore)(const std::u16string& name)) {
    const std::u16string& remembered = remembered_printer();
    if (remembered.empty()) return false;
    return restore(remembered);
}
