#include "diagnosis/last_capture.h"

namespace {

struct LastCapture {
    std::vector<StackFrame> frames;
    HangCategory category = kNoCategory;
    std::u16string version;
};

LastCapture& last() {
    static LastCapture capture;
    return capture;
}

}  // namespace

const std::vector<StackFrame>& last_capture_frames() { return last().frames; }

HangCategory last_capture_category() { return last().category; }

const std::u16string& last_capture_version() { return last().version; }

void set_last_capture(std::vector<StackFrame> frames, HangCategory category, std::u16string version) {
    LastCapture& l = last();
    l.frames = std::move(frames);
    l.category = category;
    l.version = std::move(version);
}

void reset_last_capture() { last() = LastCapture{}; }
