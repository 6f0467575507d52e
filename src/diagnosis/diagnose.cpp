#include "diagnosis/diagnose.h"

#include "common/text.h"
#include "diagnosis/last_capture.h"
#include "report/report_log.h"

namespace {

constexpr size_t kReportFrames = 8;

std::u16string frame_line(const StackFrame& f) {
    std::u16string line = u"  ";
    line += f.module_name.empty() ? u"?" : f.module_name;
    line += u"!";
    line += f.symbol.empty() ? u"(no symbol)" : f.symbol;
    return line;
}

}  // namespace

std::u16string capture_target_line(const CdrInstance& instance) {
    std::u16string line = u"[Capture] Target: PID ";
    line += u16_decimal_unsigned(instance.pid);
    line += u"  Version ";
    line += instance.version.empty() ? u"(unknown)" : instance.version;
    return line;
}

std::vector<ReportLine> diagnosis_block(const Classification& classification, const MatchResult& match,
                                        const std::vector<StackFrame>& frames) {
    std::vector<ReportLine> lines;
    lines.push_back({u"===== Diagnosis =====", LineTone::Heading});
    if (match.matched && match.rule) {
        lines.push_back({u"[" + match.rule->title + u"] (severity: " + match.rule->severity + u")"});
        lines.push_back({match.rule->advice});
    } else {
        std::u16string headline = u"[" + match.title + u"]";
        if (!classification.label.empty()) headline += u"  Suspect module: " + classification.label;
        lines.push_back({std::move(headline)});
        lines.push_back({match.advice});
        lines.push_back({u"  (No signature matched - you may click 'Submit Unknown' to feed the community "
                         u"database anonymously.)"});
    }
    // The raw frames stay in the background of the verdict above them.
    lines.push_back({u"--- Top 8 frames ---", LineTone::Muted});
    for (size_t i = 0; i < frames.size() && i < kReportFrames; ++i) lines.push_back({frame_line(frames[i]), LineTone::Muted});
    lines.push_back({u""});
    return lines;
}

void run_capture_and_diagnose(const CaptureSteps& steps, const std::vector<DiagnosisRule>& rules) {
    // A copy: nothing below may change the list, but the record must outlive any refresh.
    const CdrInstance* selected = selected_instance();
    const CdrInstance copy = selected ? *selected : CdrInstance{};
    run_capture_and_diagnose(steps, rules, selected ? &copy : nullptr);
}

void run_capture_and_diagnose(const CaptureSteps& steps, const std::vector<DiagnosisRule>& rules,
                              const CdrInstance* selected) {
    if (!selected) {
        append_report_line(u"[Capture] Please select a CDR instance first.");
        return;
    }
    const CdrInstance& instance = *selected;
    append_report_line(capture_target_line(instance));

    // A null window cannot answer, so the capture goes on.
    if (instance.instance_window && steps.is_responsive &&
        steps.is_responsive(instance.instance_window, kCaptureProbeTimeoutMs)) {
        append_report_line(u"[Capture] CDR main thread is responsive right now. Click 'Capture Now' again "
                           u"while it hangs.");
        return;
    }

    CaptureResult result;
    if (steps.capture) result = steps.capture(instance.pid, instance.main_thread_id);
    if (!result.ok) {
        append_report_line(u"[Capture] Failed: " + result.error, LineTone::Error);
        return;
    }

    Classification classification = classify_stack(result.frames, steps.facts);
    MatchResult match = match_rules(rules, classification, result.frames);
    std::vector<ReportLine> block = diagnosis_block(classification, match, result.frames);
    (steps.keep ? steps.keep : set_last_capture)(std::move(result.frames), classification.category, instance.version);
    append_report_lines(std::move(block));
}
