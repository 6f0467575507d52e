// "Capture Now": the portable action with the Win32 probe, capture and file facts.
#include <windows.h>

#include "diagnosis/capture_win32.h"
#include "diagnosis/diagnose.h"
#include "target/metrics_win32.h"

#if __has_include("cloud/signature_db.h")
#include "cloud/signature_db.h"
#define TOVRIN_HAVE_SIGNATURE_DB 1
#endif

namespace {

bool probe_window(void* window, uint32_t timeout_ms) {
    return is_responsive(static_cast<HWND>(window), timeout_ms);
}

const std::vector<DiagnosisRule>& live_rules() {
#ifdef TOVRIN_HAVE_SIGNATURE_DB
    const std::vector<DiagnosisRule>& rules = signature_db().rules;
    if (!rules.empty()) return rules;
#endif
    // Until the signature database holds the rule list, the built-in rules are it.
    static const std::vector<DiagnosisRule> builtin = builtin_rules();
    return builtin;
}

}  // namespace

void capture_and_diagnose() {
    CaptureSteps steps;
    steps.is_responsive = probe_window;
    steps.capture = capture_main_thread_stack;
    steps.facts = system_file_facts();
    run_capture_and_diagnose(steps, live_rules());
}
