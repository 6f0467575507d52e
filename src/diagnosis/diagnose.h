// The "Capture Now" action over gathered facts: target line, responsiveness check, capture,
// classification, rule matching, the last capture and the diagnosis block in the report.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "diagnosis/classify.h"
#include "diagnosis/hang_category.h"
#include "diagnosis/last_capture.h"
#include "diagnosis/rules.h"
#include "diagnosis/sample_fold.h"
#include "diagnosis/stack_frame.h"
#include "report/report_log.h"
#include "target/instances.h"

// How long the window may take to answer before the capture goes on.
constexpr uint32_t kCaptureProbeTimeoutMs = 800;

// The platform steps of the action. The Win32 layer fills them (capture_and_diagnose in
// capture_action_win32.h); tests hand in their own.
struct CaptureSteps {
    bool (*is_responsive)(void* window, uint32_t timeout_ms) = nullptr;
    // Snapshots of the thread by the plan (Capture Now's or a watch episode's).
    SampledCapture (*sample)(uint32_t pid, uint32_t tid, SamplePlan plan) = nullptr;
    SystemFileFacts facts;
    // Keeps a successful capture and its verdict as the last one; null: set_last_capture, here.
    // An action on another thread hands the capture to the thread that owns the last capture.
    void (*keep)(std::vector<StackFrame> frames, HangCategory category, std::u16string version, Verdict verdict) =
        nullptr;
    std::tm (*local_time)() = nullptr;   // the clock of the verdict's time; null: local_time_now
};

// "[Capture] Target: PID <pid>  Version <version or (unknown)>"
std::u16string capture_target_line(const CdrInstance& instance);

// The lines from "===== Diagnosis =====" to the closing empty line: the heading, the fold's
// "Samples: ..." line, the verdict and the top frames of the fold. The heading asks the window
// to bring it to the top of the report view.
std::vector<ReportLine> diagnosis_block(const Classification& classification, const MatchResult& match,
                                        const SampleFold& fold);

// The verdict card's record of a diagnosis.
Verdict make_verdict(const Classification& classification, const MatchResult& match, std::u16string captured_at);

// "HH:MM:SS"
std::u16string time_of_day_text(const std::tm& time);

// Folds the samples (at least one with frames), classifies and matches the fold's frames,
// keeps them with the verdict as the last capture and appends the diagnosis block.
void diagnose_samples(const CaptureSteps& steps, const std::vector<DiagnosisRule>& rules, const CdrInstance& instance,
                      const SampledCapture& sampled);

// A watch episode's capture of an instance that has stopped answering: its samples and the
// diagnosis block (the watch's own line names the instance before it). False, with a line that
// says why, when no sample could be walked.
bool run_watch_episode(const CaptureSteps& steps, const std::vector<DiagnosisRule>& rules,
                       const CdrInstance& instance);

// The whole action on the instance given (null: none is selected); appends its lines to the
// report log and keeps the last capture with its verdict.
void run_capture_and_diagnose(const CaptureSteps& steps, const std::vector<DiagnosisRule>& rules,
                              const CdrInstance* instance);
// The same on the selected instance.
void run_capture_and_diagnose(const CaptureSteps& steps, const std::vector<DiagnosisRule>& rules);
