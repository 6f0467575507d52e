// The decisions of the hang watch: which watched CorelDRAW instance has stopped answering long
// enough to be a hang, which has gone, and what the report says about it.
//
// The watch thread probes every instance's main window every 500 ms and refreshes the instance
// list every 5 s; after each round of probes it hands the outcomes to watch_round, with the time
// the round started. The decisions take no clock and start no thread: time is an input.
//
// One episode per hang: an instance that has not answered for the threshold gets one episode
// (samples, verdict, dump), and no other until its window has answered again.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/settings.h"

enum class ProbeOutcome : uint8_t {
    Answered,   // the window answered within the probe's time-out
    Silent,     // it did not
    Gone,       // the process has exited or the window no longer exists
};

// One instance as the watch sees it in a round: from the instance list, with its probe's outcome.
struct WatchProbe {
    uint32_t pid = 0;
    void* window = nullptr;   // HWND of the main window that was probed
    ProbeOutcome outcome = ProbeOutcome::Answered;
};

struct WatchedInstance {
    uint32_t pid = 0;
    void* window = nullptr;
    bool silent = false;           // its last probe did not answer
    uint64_t silent_since_ms = 0;  // start of the first round of this silence
    bool in_episode = false;       // this silence already counts as a hang
};

struct HangWatch {
    bool running = false;
    uint32_t threshold_ms = kDefaultHangSeconds * 1000;
    uint64_t started_ms = 0;
    uint32_t episodes = 0;                    // hangs noticed since the start
    std::vector<WatchedInstance> instances;   // in the order they were first seen
};

// What a call decided. The watch takes samples, a dump and flashes the window for each pid in
// hung, in order; for a pid in exited it captures nothing. Every line starts with "[Watch] ".
struct WatchEvents {
    std::vector<uint32_t> hung;
    std::vector<uint32_t> exited;
    std::vector<std::u16string> lines;
};

// Starts watching the instances listed now (their probes are not looked at).
WatchEvents start_watch(HangWatch& watch, uint64_t now_ms, uint32_t threshold_seconds,
                        const std::vector<WatchProbe>& instances);

// One round: probes holds every instance of the current list. A watched instance that is
// missing from it, or whose outcome is Gone, has exited; one that is new is watched from now on.
WatchEvents watch_round(HangWatch& watch, uint64_t now_ms, const std::vector<WatchProbe>& probes);

WatchEvents stop_watch(HangWatch& watch, uint64_t now_ms);
