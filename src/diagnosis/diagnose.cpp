/*
 * Turns the sampled stacks of one CDR instance into report lines and a stored verdict. Capture Now
 * enters through run_capture_and_diagnose, which probes the window before it samples; a watch
 * episode enters through run_watch_episode and samples at once. Both then meet in
 * diagnose_samples, where folding, classification and rule matching run in that order, each
 * feeding the next. The outcome goes two ways: frames and verdict to the keep step, the text block
 * to the report log. Platform work is reached through the function pointers of CaptureSteps, and
 * each is tested for null before it is used.
 */
#include "diagnosis/diagnose.h"

#include "common/text.h"
#include "common/timestamp.h"
#include "diagnosis/last_capture.h"
#include "report/report_log.h"

namespace {

// The "Top 8 frames" heading in diagnosis_block is fixed text, so it has to change together with
// this number.
constexpr size_t kReportFrames = 8;

// Either half of a frame may be empty; one with neither module nor symbol prints as "  ?!(no
// symbol)".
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
                                        const SampleFold& fold) {
    const std::vector<StackFrame>& frames = fold.frames;
    std::vector<ReportLine> lines;
    lines.push_back({u"===== Diagnosis =====", LineTone::Heading, true});
    lines.push_back({samples_line(fold)});
    // Both tests are needed because the branch dereferences match.rule. Without a rule, the title
    // and advice come from the match itself, and a suspect module is named only if the
    // classification has a label.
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
    // A stack shorter than the limit prints just the frames it has, and an empty one leaves the
    // heading with nothing under it.
    for (size_t i = 0; i < frames.size() && i < kReportFrames; ++i) lines.push_back({frame_line(frames[i]), LineTone::Muted});
    lines.push_back({u""});
    return lines;
}

Verdict make_verdict(const Classification& classification, const MatchResult& match, std::u16string captured_at) {
    Verdict v;
    if (match.matched && match.rule) {
        const DiagnosisRule& rule = *match.rule;
        v.title = rule.title;
        v.severity = rule.severity;
        v.advice = rule.advice;
        // A rule that names a module or a function, even just one of them, gives High; one that
        // names neither gives Medium.
        v.confidence = rule.module.empty() && rule.func.empty() ? Confidence::Medium : Confidence::High;
    } else {
        // With no rule there is no severity to copy, so v.severity keeps the default of Verdict.
        v.title = match.title;
        v.advice = match.advice;
        v.confidence = Confidence::Low;
    }
    v.suspect = classification.label;
    v.captured_at = std::move(captured_at);
    return v;
}

std::u16string time_of_day_text(const std::tm& time) {
    // Forces a two-digit field whatever the clock step returns: 7 gives "07", -1 gives "00" and
    // 123 gives "23".
    auto two = [](int n) {
        std::u16string d = u16_decimal(n < 0 ? 0 : n % 100);
        return d.size() < 2 ? u"0" + d : d;
    };
    return two(time.tm_hour) + u":" + two(time.tm_min) + u":" + two(time.tm_sec);
}

void run_capture_and_diagnose(const CaptureSteps& steps, const std::vector<DiagnosisRule>& rules) {
    // A copy: nothing below may change the list, but the record must outlive any refresh.
    const CdrInstance* selected = selected_instance();
    // With no selection the copy is only a default placeholder; the null passed on below is what
    // makes the other overload report it and stop.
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

    SampledCapture sampled;
    if (steps.sample) sampled = steps.sample(instance.pid, instance.main_thread_id, kCaptureNowSamples);
    // Leaving before diagnose_samples means a failed capture does not replace the last one kept.
    if (!sampled.ok) {
        append_report_line(u"[Capture] Failed: " + sampled.error, LineTone::Error);
        return;
    }
    diagnose_samples(steps, rules, instance, sampled);
}

void diagnose_samples(const CaptureSteps& steps, const std::vector<DiagnosisRule>& rules, const CdrInstance& instance,
                      const SampledCapture& sampled) {
    SampleFold fold = fold_samples(sampled.samples, sampled.span_ms);
    Classification classification = classify_stack(fold.frames, steps.facts);
    MatchResult match = match_rules(rules, classification, fold.frames);
    // The block and the verdict are built before the keep call because that call moves fold.frames
    // and the verdict away; a block built after it could lose its frame lines.
    std::vector<ReportLine> block = diagnosis_block(classification, match, fold);
    const std::tm now = steps.local_time ? steps.local_time() : local_time_now();
    Verdict verdict = make_verdict(classification, match, time_of_day_text(now));
    (steps.keep ? steps.keep : set_last_capture)(std::move(fold.frames), classification.category, instance.version,
                                                 std::move(verdict));
    append_report_lines(std::move(block));
}

// No responsiveness probe is made here, as the watch has already found the window silent. The
// failure line carries the PID itself because this path writes no target line.
bool run_watch_episode(const CaptureSteps& steps, const std::vector<DiagnosisRule>& rules,
                       const CdrInstance& instance) {
    SampledCapture sampled;
    if (steps.sample) sampled = steps.sample(instance.pid, instance.main_thread_id, kWatchEpisodeSamples);
    if (!sampled.ok) {
        append_report_line(u"[Watch] Capture of PID " + u16_decimal_unsigned(instance.pid) + u" failed: " +
                               sampled.error,
                           LineTone::Error);
        return false;
    }
    diagnose_samples(steps, rules, instance, sampled);
    return true;
}
