// The printer switch on Windows: the spooler calls, the question box and the command.
#pragma once
#include <optional>
#include <string>

#include "envcheck/printer_switch.h"

SwitchAttempt switch_to_pdf_printer();
bool restore_default_printer(const std::u16string& name);
// Command 504; returns the status text to show, as run_printer_switch does.
std::optional<std::u16string> printer_switch_action();
void restore_printer_at_exit();          // WM_DESTROY, and WM_ENDSESSION when the session ends

// The question box behind a seam: tests install an answer; null puts the real box back.
// Returns the previous function.
using AskYesNoFn = bool (*)(const std::u16string& title, const std::u16string& text);
AskYesNoFn set_printer_question(AskYesNoFn ask);
