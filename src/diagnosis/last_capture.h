// The last successful capture, kept for an anonymous submission of its stack and for the
// window's verdict card. Replaced as a whole by every successful capture, untouched by every
// failed attempt.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnosis/hang_category.h"
#include "diagnosis/stack_frame.h"

// How sure the verdict is: a signature naming a module or function matched (High), a rule for
// the whole category matched (Medium), or no signature matched and the category's fallback
// verdict stands (Low).
enum class Confidence { Low, Medium, High };

// The verdict of a capture as the window shows it. Title, severity, advice and suspect are the
// rules' own (English) texts.
struct Verdict {
    std::u16string title;
    std::u16string severity;      // the rule's word, such as "high"; empty for a fallback verdict
    std::u16string advice;
    std::u16string suspect;       // the suspect module or system label; may be empty
    Confidence confidence = Confidence::Low;
    std::u16string captured_at;   // local time of the capture, "HH:MM:SS"

    bool operator==(const Verdict&) const = default;
};

// What a severity word means for its colour: "high" and "medium" (in any case); anything else
// is Other.
enum class SeverityLevel { Other, Medium, High };
SeverityLevel severity_level(std::u16string_view severity);

// Every frame of the last successful capture, walk order; empty until the first one.
const std::vector<StackFrame>& last_capture_frames();

// Its category; kNoCategory until the first successful capture.
HangCategory last_capture_category();

// The instance's product version text unchanged (empty when unreadable, never "(unknown)").
const std::u16string& last_capture_version();

// Its verdict; none until the first successful capture.
const std::optional<Verdict>& last_verdict();

// Called by the capture action only.
void set_last_capture(std::vector<StackFrame> frames, HangCategory category, std::u16string version,
                      Verdict verdict = {});

// Back to the start-up state (tests).
void reset_last_capture();
