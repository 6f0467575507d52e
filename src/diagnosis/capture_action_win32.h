// The action behind the Capture Now button.
#pragma once
#include <vector>

#include "diagnosis/rules.h"

// Captures and diagnoses the selected instance against the rule list (the live one is the
// signature database's: built-in rules plus merged documents).
void capture_and_diagnose(const std::vector<DiagnosisRule>& rules);
