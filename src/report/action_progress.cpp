/*
 * Keeps the progress sink and the cancel flag as atomics, so threads can share them without a
 * lock. A cancel request stays set until it is cleared.
 */
#include "report/action_progress.h"

#include <atomic>
#include <utility>

namespace {

void drop(const Progress&) {}

std::atomic<ProgressSink>& sink() {
    static std::atomic<ProgressSink> s{drop};
    return s;
}

std::atomic<bool>& cancel_flag() {
    static std::atomic<bool> flag{false};
    return flag;
}

}  // namespace

void report_progress(Progress progress) { sink().load()(progress); }

ProgressSink set_progress_sink(ProgressSink s) { return sink().exchange(s ? s : drop); }

uint32_t percent_of(uint64_t done, uint64_t total) {
    if (total == 0) return 0;
    if (done >= total) return 100;
    // Rounded down, so 100 means all of it.
    const auto percent = uint32_t(double(done) * 100.0 / double(total));
    // Close to a huge total the division in double can round up to 100 although bytes remain.
    return percent < 100 ? percent : 99;
}

void request_cancel() { cancel_flag().store(true); }
void clear_cancel_request() { cancel_flag().store(false); }
bool cancel_requested() { return cancel_flag().load(); }
