#include <windows.h>
#include <winspool.h>

#include "common/win32_text.h"
#include "envcheck/printer_switch.h"

namespace {

bool ask_with_message_box(const std::u16string& title, const std::u16string& text) {
    return MessageBoxW(nullptr, to_wide(text).c_str(), to_wide(title).c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

AskYesNoFn g_ask = ask_with_message_box;

bool ask(const std::u16string& title, const std::u16string& text) { return g_ask(title, text); }

}  // namespace

AskYesNoFn set_printer_question(AskYesNoFn fn) {
    AskYesNoFn previous = g_ask;
    g_ask = fn ? fn : ask_with_message_box;
    return previous;
}

std::u16string switch_to_pdf_printer() {
    PrinterInfo info = query_default_printer();
    if (!switch_allowed(info)) return {};
    if (!SetDefaultPrinterW(to_wide(kPdfPrinterName).c_str())) return {};
    return info.name;
}

bool restore_default_printer(const std::u16string& name) {
    if (name.empty()) return false;
    return SetDefaultPrinterW(to_wide(name).c_str()) != FALSE;
}

void printer_switch_action() {
    PrinterSwitchEffects fx;
    fx.ask_yes_no = ask;
    fx.switch_to_pdf = switch_to_pdf_printer;
    fx.restore = restore_default_printer;
    run_printer_switch(fx);
}

void restore_printer_at_exit() { restore_remembered_printer(restore_default_printer); }
