/*
 * Tracks how long each watched instance has been silent and turns every round of probe outcomes
 * into report lines and lists of pids to act on. start_watch resets the record, watch_round
 * advances it and stop_watch closes it; the last two return empty events when the watch is not
 * running. All state lives in the HangWatch passed in and nothing here locks it, so calls on one
 * record must not overlap. An instance moves from answering to silent to in_episode, and an
 * Answered outcome takes it back to the start.
 */
#include "diagnosis/hang_watch.h"

#include <algorithm>

#include "common/text.h"
#include "diagnosis/duration_text.h"

namespace {

std::u16string pid_text(uint32_t pid) { return u"PID " + u16_decimal_unsigned(pid); }

// Time given by the caller only moves forward; a clock that stepped back counts as no time.
uint64_t elapsed(uint64_t now_ms, uint64_t since_ms) { return now_ms > since_ms ? now_ms - since_ms : 0; }

// The pointer leads into watch.instances, so it must not be used after a push_back or erase there.
WatchedInstance* find_watched(HangWatch& watch, uint32_t pid) {
    for (WatchedInstance& w : watch.instances)
        if (w.pid == pid) return &w;
    return nullptr;
}

// Reads w, so it has to run before the instance is erased. The silence is mentioned even when it
// was too short to count as a hang.
void report_exit(const WatchedInstance& w, uint64_t now_ms, WatchEvents& events) {
    std::u16string line = u"[Watch] " + pid_text(w.pid) + u" exited";
    if (w.silent) line += u"; it had not answered for " + duration_text(elapsed(now_ms, w.silent_since_ms));
    events.lines.push_back(std::move(line));
    events.exited.push_back(w.pid);
}

}  // namespace

WatchEvents start_watch(HangWatch& watch, uint64_t now_ms, uint32_t threshold_seconds,
                        const std::vector<WatchProbe>& instances) {
    // A fresh record drops the instances and the episode count of an earlier run.
    watch = HangWatch{};
    watch.running = true;
    watch.threshold_ms = clamp_hang_seconds(threshold_seconds) * 1000;
    watch.started_ms = now_ms;
    std::u16string pids;
    for (const WatchProbe& p : instances) {
        // A pid listed twice is taken once, so the count and the pid list in the line agree.
        if (find_watched(watch, p.pid)) continue;
        watch.instances.push_back({p.pid, p.window});
        pids += (pids.empty() ? u" (PID " : u", ") + u16_decimal_unsigned(p.pid);
    }
    if (!pids.empty()) pids += u")";
    const size_t n = watch.instances.size();
    WatchEvents events;
    events.lines.push_back(u"[Watch] Started: watching " + u16_decimal_unsigned(n) +
                           (n == 1 ? u" CDR instance" : u" CDR instances") + pids + u", hang threshold " +
                           u16_decimal_unsigned(watch.threshold_ms / 1000) + u" s");
    return events;
}

WatchEvents watch_round(HangWatch& watch, uint64_t now_ms, const std::vector<WatchProbe>& probes) {
    WatchEvents events;
    if (!watch.running) return events;

    // Instances that left the list since the last round.
    auto listed = [&](uint32_t pid) {
        return std::any_of(probes.begin(), probes.end(), [&](const WatchProbe& p) { return p.pid == pid; });
    };
    // erase returns the next element, so the iterator is advanced by hand only when an instance
    // stays.
    for (auto it = watch.instances.begin(); it != watch.instances.end();) {
        if (listed(it->pid)) {
            ++it;
            continue;
        }
        report_exit(*it, now_ms, events);
        it = watch.instances.erase(it);
    }

    std::vector<uint32_t> seen;
    for (const WatchProbe& p : probes) {
        // The first entry for a pid decides. Without this, a second entry after a Gone one would
        // be taken for a new instance and watched again.
        if (std::find(seen.begin(), seen.end(), p.pid) != seen.end()) continue;   // listed twice
        seen.push_back(p.pid);
        WatchedInstance* w = find_watched(watch, p.pid);
        if (!w) {
            if (p.outcome == ProbeOutcome::Gone) continue;   // gone before it was ever watched
            watch.instances.push_back({p.pid, p.window});
            // Taken after the push_back, which may have moved the whole vector.
            w = &watch.instances.back();
            events.lines.push_back(u"[Watch] Watching " + pid_text(p.pid) + u" too");
        }
        w->window = p.window;
        switch (p.outcome) {
            case ProbeOutcome::Gone:
                report_exit(*w, now_ms, events);
                // The distance from data() turns the pointer into an index for erase; w is
                // dangling afterwards and is not touched again.
                watch.instances.erase(watch.instances.begin() + (w - watch.instances.data()));
                break;
            case ProbeOutcome::Answered:
                // A silence that ended before the threshold clears without a line, since no hang
                // was announced for it.
                if (w->in_episode)
                    events.lines.push_back(u"[Watch] " + pid_text(w->pid) + u" answers again after " +
                                           duration_text(elapsed(now_ms, w->silent_since_ms)));
                w->silent = false;
                w->in_episode = false;
                break;
            case ProbeOutcome::Silent:
                // The start is set once per silence, so later silent rounds measure from the first
                // one.
                if (!w->silent) {
                    w->silent = true;
                    w->silent_since_ms = now_ms;
                }
                // With a threshold of 5000 ms and a first silent round at 10000, the round at
                // 15000 is the first to qualify. in_episode then keeps later rounds of the same
                // silence from reporting it again.
                if (!w->in_episode && elapsed(now_ms, w->silent_since_ms) >= watch.threshold_ms) {
                    w->in_episode = true;
                    ++watch.episodes;
                    events.hung.push_back(w->pid);
                    events.lines.push_back(u"[Watch] Hang noticed: " + pid_text(w->pid) + u" has not answered for " +
                                           duration_text(elapsed(now_ms, w->silent_since_ms)));
                }
                break;
        }
    }
    return events;
}

WatchEvents stop_watch(HangWatch& watch, uint64_t now_ms) {
    WatchEvents events;
    if (!watch.running) return events;
    const uint32_t n = watch.episodes;
    const std::u16string hangs = n == 0 ? u"no hang noticed"
                                 : n == 1 ? u"1 hang noticed"
                                          : u16_decimal_unsigned(n) + u" hangs noticed";
    events.lines.push_back(u"[Watch] Stopped after " + duration_text(elapsed(now_ms, watch.started_ms)) + u"; " + hangs);
    // From here a second stop or a late round returns empty events. Instances still silent get no
    // closing line of their own.
    watch.running = false;
    watch.instances.clear();
    return events;
}
