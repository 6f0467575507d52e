// The hang watch: a thread of its own that probes every listed CorelDRAW instance's main
// window, notices a hang by itself and records one episode for it (samples, verdict, dump,
// then a taskbar flash of Tovrin's window). The decisions are hang_watch.h's; this is the
// thread, the probes and the effects.
//
// It is not an action of the action thread: it runs beside any action and while the window is
// minimised. Its lines reach the report through the log's thread-safe path; the instance list
// and the last capture it finds reach the user-interface thread as posted work, never waited for.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "diagnosis/rules.h"
#include "target/instances.h"

// The watch's own probe time-out and rhythm.
constexpr uint32_t kWatchProbeTimeoutMs = 200;
constexpr uint32_t kWatchRoundMs = 500;
constexpr uint32_t kWatchRefreshMs = 5000;

// Starts watching the instances given with the hang threshold in seconds; window is the one to
// flash after an episode. `ended` is handed to the user-interface thread once the watch has
// stopped, after its last line. Nothing happens when the watch already runs. User-interface thread.
void start_hang_watch(HWND window, std::vector<CdrInstance> instances, std::vector<DiagnosisRule> rules,
                      uint32_t hang_seconds, std::function<void()> ended);

// Asks the watch to stop and returns at once: it stops within about a second, or after the
// dump it is writing (asked to give up; where the system's writer does not listen it is waited
// for, since it keeps the process suspended meanwhile and is never abandoned). The window
// stays free meanwhile; `ended` tells it when the watch is gone.
void request_hang_watch_stop();

// Stops the watch and waits for it (closing). Writes "[Watch] Stopped ...". Nothing happens
// when the watch does not run.
void stop_hang_watch();

// Lets go of a watch that has stopped (user-interface thread, from `ended`).
void reap_hang_watch();

bool hang_watch_running();

// The rule list the next episode matches against (after a signature update).
void set_hang_watch_rules(std::vector<DiagnosisRule> rules);
