/*
 * Keeps one process-wide capture record behind last(); the getters return its fields and
 * set_last_capture overwrites all of them together. There is no locking here, so readers and the
 * writer must share a thread.
 */
#include "diagnosis/last_capture.h"

#include "common/text.h"

namespace {

struct LastCapture {
    std::vector<StackFrame> frames;
    HangCategory category = kNoCategory;
    std::u16string version;
    std::optional<Verdict> verdict;
};

LastCapture& last() {
    static LastCapture capture;
    return capture;
}

}  // namespace

SeverityLevel severity_level(std::u16string_view severity) {
    const std::u16string word = ascii_lower(severity);
    // Case is folded first, so "HIGH" gives High; the empty severity of a fallback verdict ends as
    // Other.
    if (word == u"high") return SeverityLevel::High;
    if (word == u"medium") return SeverityLevel::Medium;
    return SeverityLevel::Other;
}

// The reference points into the static record, so the next set or reset changes what it shows.
const std::vector<StackFrame>& last_capture_frames() { return last().frames; }

HangCategory last_capture_category() { return last().category; }

const std::u16string& last_capture_version() { return last().version; }

const std::optional<Verdict>& last_verdict() { return last().verdict; }

void set_last_capture(std::vector<StackFrame> frames, HangCategory category, std::u16string version,
                      Verdict verdict) {
    LastCapture& l = last();
    l.frames = std::move(frames);
    l.category = category;
    l.version = std::move(version);
    l.verdict = std::move(verdict);
}

void reset_last_capture() { last() = LastCapture{}; }
