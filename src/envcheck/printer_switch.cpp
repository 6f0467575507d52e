#include "envcheck/printer_switch.h"

#include "app/app_state.h"

std::u16string& remembered_printer() {
    static std::u16string name;
    return name;
}

bool switch_allowed(const PrinterInfo& current) { return !current.name.empty() && !current.is_virtual; }

void run_printer_switch(const PrinterSwitchEffects& fx) {
    std::u16string& remembered = remembered_printer();
    if (!remembered.empty()) {
        // A refused restore leaves the switch active; the next press or the exit tries again.
        if (!fx.restore(remembered)) return;
        append_report_line(u"[Printer] Restored default printer: " + remembered);
        remembered.clear();
        set_status_text(u"");
        return;
    }
    if (!fx.ask_yes_no(kSwitchQuestionTitle, kSwitchQuestionText)) return;
    std::u16string previous = fx.switch_to_pdf();
    if (previous.empty()) {
        append_report_line(kSwitchFailedLine);
        return;
    }
    remembered = previous;
    append_report_line(u"[Printer] Switched. Original default: " + previous + u" (auto-restored on exit)");
    set_status_text(kSwitchActiveStatus);
}

bool restore_remembered_printer(bool (*restore)(const std::u16string& name)) {
    const std::u16string& remembered = remembered_printer();
    if (remembered.empty()) return false;
    return restore(remembered);
}
