// What the status bar says while an action runs: its progress in the interface language, and
// the mailbox that carries the newest progress from the action thread to the window.
#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "report/action_progress.h"

// How often at most the window shows new progress: about 30 times a second.
constexpr uint32_t kProgressFrameMs = 33;

// The status text of a progress record (empty for ProgressKind::None), or the stopping text
// once a cancel was asked for.
std::u16string progress_status_text(const Progress& progress, bool stopping);

// The action thread puts progress as often as it likes; the window takes the newest when it
// next shows one, so many reports between two frames cost one repaint.
class ProgressMailbox {
public:
    // Any thread. `now_ms` is a steady clock's time.
    void put(Progress progress, int64_t now_ms);
    // The newest progress, if any came since the last clear. A wait for the service
    // (ContactingService) has its seconds counted from its first report until now_ms, so the
    // status ticks while the action is blocked in its request.
    std::optional<Progress> newest(int64_t now_ms) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::optional<Progress> progress_;
    int64_t since_ms_ = 0;   // when the current kind of progress began
};
