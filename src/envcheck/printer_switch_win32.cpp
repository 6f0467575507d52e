#include "envcheck/printer_switch_win32.h"

#include <windows.h>
#include <winspool.h>

#include "common/ask_win32.h"
#include "common/win32_text.h"
#include "envcheck/environment_check_win32.h"

namespace {

bool ask_with_message_box(const std::u16string& title, const std::u16string& text) {
    return ask_yes_no(text, title, MB_ICONQUESTION);
}

AskYesNoFn g_ask = ask_with_message_box;

bool ask(const std::u16string& title, const std::u16string& text) { return g_ask(title, text); }

}  // namespace

AskYesNoFn set_printer_question(AskYesNoFn fn) {
    AskYesNoFn previous = g_ask;
    g_ask = fn ? fn : ask_with_message_box;
    return previous;
}

SwitchAttempt switch_to_pdf_printer() {
    const std::vector<PrinterEntry> printers = enumerate_printers();
    const PrinterInfo info = printer_info_from(default_printer_name(), printers);
    SwitchAttempt attempt;
    attempt.previous = info.name;
    if (const std::optional<SwitchOutcome> refusal = switch_refusal(info, pdf_printer_installed(printers))) {
        attempt.outcome = *refusal;
        return attempt;
    }
    if (!SetDefaultPrinterW(to_wide(kPdfPrinterName).c_str())) {
        attempt.error = GetLastError();
        return attempt;
    }
    attempt.outcome = SwitchOutcome::Switched;
    return attempt;
}

bool restore_default_printer(const std::u16string& name) {
    if (name.empty()) return false;
    return SetDefaultPrinterW(to_wide(name).c_str()) != FALSE;
}

std::optional<std::u16string> printer_switch_action() {
    PrinterSwitchEffects effects;
    effects.ask_yes_no = ask;
    effects.switch_to_pdf = switch_to_pdf_printer;
    effects.restore = restore_default_printer;
    return run_printer_switch(effects);
}

void restore_printer_at_exit() { restore_remembered_printer(restore_default_printer); }
