// The action behind the Capture Now button.
#pragma once
#include <vector>

#include "diagnosis/rules.h"
#include "target/instances.h"

// Captures and diagnoses the selected instance against the rule list (the live one is the
// signature database's: built-in rules plus merged documents). On the thread that owns the
// instance list and the last capture.
void capture_and_diagnose(const std::vector<DiagnosisRule>& rules);

// "Save Dump": a minidump of the instance given (null: none selected) into the dumps folder,
// with its "[Dump] ..." lines. From any thread.
void save_dump_action(const CdrInstance* instance);

// The same on the instance given (null: none selected), from any thread: the capture is
// handed to the user-interface thread as the last capture (common/ui_thread_win32.h).
void capture_and_diagnose(const std::vector<DiagnosisRule>& rules, const CdrInstance* instance);
