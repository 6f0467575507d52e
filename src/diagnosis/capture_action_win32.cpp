// "Capture Now": the portable action with the Win32 probe, capture and file facts.
#include "diagnosis/capture_action_win32.h"

#include <windows.h>

#include "common/ui_thread_win32.h"
#include "diagnosis/capture_win32.h"
#include "diagnosis/diagnose.h"
#include "diagnosis/last_capture.h"
#include "diagnosis/minidump_win32.h"
#include "common/text.h"
#include "report/action_progress.h"
#include "target/metrics_win32.h"

namespace {

bool probe_window(void* window, uint32_t timeout_ms) {
    return is_responsive(static_cast<HWND>(window), timeout_ms);
}

// The first capture of a process starts the symbol engine for it, the slow part.
SampledCapture sample_with_progress(uint32_t pid, uint32_t tid, SamplePlan plan) {
    if (!has_symbol_context(pid)) report_progress({ProgressKind::LoadingSymbols});
    return sample_thread_stack(pid, tid, plan);
}

void keep_on_ui_thread(std::vector<StackFrame> frames, HangCategory category, std::u16string version, Verdict verdict) {
    run_on_ui_thread([&] { set_last_capture(std::move(frames), category, std::move(version), std::move(verdict)); });
}

CaptureSteps win32_steps() {
    CaptureSteps steps;
    steps.is_responsive = probe_window;
    steps.sample = sample_with_progress;
    steps.facts = system_file_facts();
    return steps;
}

}  // namespace

void capture_and_diagnose(const std::vector<DiagnosisRule>& rules) { run_capture_and_diagnose(win32_steps(), rules); }

void capture_and_diagnose(const std::vector<DiagnosisRule>& rules, const CdrInstance* instance) {
    CaptureSteps steps = win32_steps();
    steps.keep = keep_on_ui_thread;
    run_capture_and_diagnose(steps, rules, instance);
}

void save_dump_action(const CdrInstance* instance) {
    if (!instance) {
        append_report_line(u"[Dump] Please select a CDR instance first.");
        return;
    }
    // The process stands still while its dump is written: say so before the wait.
    append_report_line(u"[Dump] Writing a dump of PID " + u16_decimal_unsigned(instance->pid) +
                       u"; CDR stands still until it is written");
    const DumpResult dump = save_minidump(instance->pid);
    append_report_line(dump.line, dump.ok ? LineTone::Normal : LineTone::Error);
}
