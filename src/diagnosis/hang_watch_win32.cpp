#include "diagnosis/hang_watch_win32.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "common/text.h"
#include "common/ui_thread_win32.h"
#include "diagnosis/capture_win32.h"
#include "diagnosis/diagnose.h"
#include "diagnosis/duration_text.h"
#include "diagnosis/hang_watch.h"
#include "diagnosis/last_capture.h"
#include "diagnosis/minidump_win32.h"
#include "report/report_log.h"
#include "target/instances_win32.h"
#include "target/metrics_win32.h"

namespace {

struct WatchThread {
    std::thread thread;
    HWND window = nullptr;
    std::mutex lock;               // guards rules and wakes the thread's waits
    std::condition_variable wake;
    std::vector<DiagnosisRule> rules;
};

std::unique_ptr<WatchThread> g_watch;   // started and stopped on the user-interface thread
// Read by the samples of an episode, which have no way to the watch record.
std::atomic<bool> g_stop{false};

void write_lines(const std::vector<std::u16string>& lines) {
    for (const std::u16string& line : lines) append_report_line(line);
}

// Waits until the time or a stop; false on a stop.
bool wait_until(WatchThread& w, ULONGLONG when) {
    std::unique_lock<std::mutex> hold(w.lock);
    while (!g_stop.load()) {
        const ULONGLONG now = GetTickCount64();
        if (now >= when) return true;
        w.wake.wait_for(hold, std::chrono::milliseconds(when - now));
    }
    return false;
}

ProbeOutcome probe(const CdrInstance& instance) {
    HWND window = static_cast<HWND>(instance.instance_window);
    if (!window || !IsWindow(window)) return ProbeOutcome::Gone;
    return is_responsive(window, kWatchProbeTimeoutMs) ? ProbeOutcome::Answered : ProbeOutcome::Silent;
}

SampledCapture sample_unless_stopped(uint32_t pid, uint32_t tid, SamplePlan plan) {
    return sample_thread_stack(pid, tid, plan, &g_stop);
}

// The window may be closing and its thread waiting for this one: hand over, never wait.
void keep_posted(std::vector<StackFrame> frames, HangCategory category, std::u16string version, Verdict verdict) {
    post_to_ui_thread([frames = std::move(frames), category, version = std::move(version),
                       verdict = std::move(verdict)]() mutable {
        set_last_capture(std::move(frames), category, std::move(version), std::move(verdict));
    });
}

// Until the user comes to the window: the taskbar button flashes. On the window's own thread:
// that thread may be waiting for this one to end, and must not be waited for here.
void flash_window(HWND window) {
    post_to_ui_thread([window] {
        FLASHWINFO flash{};
        flash.cbSize = sizeof(flash);
        flash.hwnd = window;
        flash.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;
        FlashWindowEx(&flash);
    });
}

// One episode: the samples first, the dump after them (it keeps the process suspended for
// seconds), then the flash.
void record_episode(WatchThread& w, const CdrInstance& instance) {
    std::vector<DiagnosisRule> rules;
    {
        std::lock_guard<std::mutex> hold(w.lock);
        rules = w.rules;
    }
    CaptureSteps steps;
    steps.sample = sample_unless_stopped;
    steps.facts = system_file_facts();
    steps.keep = keep_posted;
    run_watch_episode(steps, rules, instance);
    if (g_stop.load()) return;
    const DumpResult dump = save_minidump(instance.pid, &g_stop);
    append_report_line(dump.line, dump.ok ? LineTone::Normal : LineTone::Error);
    if (!g_stop.load()) flash_window(w.window);
}

const CdrInstance* find_instance(const std::vector<CdrInstance>& list, uint32_t pid) {
    for (const CdrInstance& i : list)
        if (i.pid == pid) return &i;
    return nullptr;
}

std::vector<WatchProbe> probe_all(const std::vector<CdrInstance>& list) {
    std::vector<WatchProbe> probes;
    for (const CdrInstance& i : list) probes.push_back({i.pid, i.instance_window, probe(i)});
    return probes;
}

void run_watch(WatchThread& w, std::vector<CdrInstance> instances, uint32_t hang_seconds) {
    HangWatch watch;
    std::vector<WatchProbe> listed;
    for (const CdrInstance& i : instances) listed.push_back({i.pid, i.instance_window});
    write_lines(start_watch(watch, GetTickCount64(), hang_seconds, listed).lines);

    std::vector<uint32_t> prepared;   // pids whose symbols are loaded
    std::vector<CdrInstance> shown = instances;   // the window's list, as last handed over
    ULONGLONG refreshed = GetTickCount64();
    ULONGLONG round = refreshed;
    while (!g_stop.load()) {
        if (round - refreshed >= kWatchRefreshMs) {
            instances = enumerate_instances();
            if (!same_instances(instances, shown)) {
                shown = instances;
                post_to_ui_thread([found = instances]() mutable { replace_instance_list(std::move(found)); });
            }
            refreshed = round;
        }
        const WatchEvents events = watch_round(watch, round, probe_all(instances));
        write_lines(events.lines);
        for (uint32_t pid : events.exited) std::erase_if(instances, [&](const CdrInstance& i) { return i.pid == pid; });
        for (uint32_t pid : events.hung) {
            if (g_stop.load()) break;
            if (const CdrInstance* hung = find_instance(instances, pid)) record_episode(w, *hung);
        }
        // One instance a round: the symbol engine takes seconds to start for a process, time a
        // hang's samples must not wait for.
        for (const CdrInstance& i : instances) {
            if (g_stop.load() || std::find(prepared.begin(), prepared.end(), i.pid) != prepared.end()) continue;
            prepared.push_back(i.pid);
            const ULONGLONG began = GetTickCount64();
            prepare_symbol_context(i.pid, i.main_thread_id);
            append_report_line(u"[Watch] PID " + u16_decimal_unsigned(i.pid) + u" ready to capture (symbols loaded in " +
                               seconds_text(GetTickCount64() - began) + u")");
            break;
        }
        // A round that ran long (an episode) is followed by the next one at once.
        if (!wait_until(w, round + kWatchRoundMs)) break;
        round = GetTickCount64();
    }
    write_lines(stop_watch(watch, GetTickCount64()).lines);
}

}  // namespace

void start_hang_watch(HWND window, std::vector<CdrInstance> instances, std::vector<DiagnosisRule> rules,
                      uint32_t hang_seconds, std::function<void()> ended) {
    if (g_watch) return;
    g_stop.store(false);
    g_watch = std::make_unique<WatchThread>();
    g_watch->window = window;
    g_watch->rules = std::move(rules);
    WatchThread* w = g_watch.get();
    g_watch->thread = std::thread([w, instances = std::move(instances), hang_seconds, ended = std::move(ended)]() mutable {
        run_watch(*w, std::move(instances), hang_seconds);
        if (ended) post_to_ui_thread(std::move(ended));
    });
}

void request_hang_watch_stop() {
    if (!g_watch) return;
    {
        std::lock_guard<std::mutex> hold(g_watch->lock);
        g_stop.store(true);
    }
    g_watch->wake.notify_all();
}

void reap_hang_watch() {
    if (!g_watch || !g_stop.load()) return;
    if (g_watch->thread.joinable()) g_watch->thread.join();   // past its last line: returns at once
    g_watch.reset();
}

void stop_hang_watch() {
    request_hang_watch_stop();
    reap_hang_watch();
}

bool hang_watch_running() { return g_watch != nullptr; }

void set_hang_watch_rules(std::vector<DiagnosisRule> rules) {
    if (!g_watch) return;
    std::lock_guard<std::mutex> hold(g_watch->lock);
    g_watch->rules = std::move(rules);
}
