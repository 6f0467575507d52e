// "Capture Now": the portable action with the Win32 probe, capture and file facts.
#include "diagnosis/capture_action_win32.h"

#include <windows.h>

#include "diagnosis/capture_win32.h"
#include "diagnosis/diagnose.h"
#include "target/metrics_win32.h"

namespace {

bool probe_window(void* window, uint32_t timeout_ms) {
    return is_responsive(static_cast<HWND>(window), timeout_ms);
}

}  // namespace

void capture_and_diagnose(const std::vector<DiagnosisRule>& rules) {
    CaptureSteps steps;
    steps.is_responsive = probe_window;
    steps.capture = capture_main_thread_stack;
    steps.facts = system_file_facts();
    run_capture_and_diagnose(steps, rules);
}
