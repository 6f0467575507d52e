// The "Capture Now" action over gathered facts: target line, responsiveness check, capture,
// classification, rule matching, the last capture and the diagnosis block in the report.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "diagnosis/classify.h"
#include "diagnosis/hang_category.h"
#include "diagnosis/rules.h"
#include "diagnosis/stack_frame.h"
#include "report/report_log.h"
#include "target/instances.h"

// How long the window may take to answer before the capture goes on.
constexpr uint32_t kCaptureProbeTimeoutMs = 800;

// The platform steps of the action. The Win32 layer fills them (capture_and_diagnose in
// capture_action_win32.h); tests hand in their own.
struct CaptureSteps {
    bool (*is_responsive)(void* window, uint32_t timeout_ms) = nullptr;
    CaptureResult (*capture)(uint32_t pid, uint32_t tid) = nullptr;
    SystemFileFacts facts;
    // Keeps a successful capture as the last one; null: set_last_capture, here. An action on
    // another thread hands the capture to the thread that owns the last capture.
    void (*keep)(std::vector<StackFrame> frames, HangCategory category, std::u16string version) = nullptr;
};

// "[Capture] Target: PID <pid>  Version <version or (unknown)>"
std::u16string capture_target_line(const CdrInstance& instance);

// The lines from "===== Diagnosis =====" to the closing empty line.
std::vector<ReportLine> diagnosis_block(const Classification& classification, const MatchResult& match,
                                        const std::vector<StackFrame>& frames);

// The whole action on the instance given (null: none is selected); appends its lines to the
// report log.
void run_capture_and_diagnose(const CaptureSteps& steps, const std::vector<DiagnosisRule>& rules,
                              const CdrInstance* instance);
// The same on the selected instance.
void run_capture_and_diagnose(const CaptureSteps& steps, const std::vector<DiagnosisRule>& rules);
