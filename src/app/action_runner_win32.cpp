#include "app/action_runner_win32.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/app_state.h"
#include "app/progress_status.h"
#include "common/ui_thread_win32.h"
#include "common/win32_handles.h"
#include "report/action_progress.h"
#include "report/report_log.h"

namespace {

struct Runner {
    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> next;   // handed over, not yet begun
    bool quit = false;
    bool left_running = false;    // ended while an action still ran
    Handle idle;                  // manual-reset event, set while no action runs
    std::thread thread;
    HWND window = nullptr;
    void (*finished)() = nullptr;
    ProgressMailbox progress;
};

Runner& runner() {
    static Runner r;
    return r;
}

int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Lines written on the user-interface thread are stored at once; lines from the action
// thread queue up behind its earlier work, so they keep its order.
void forward_report_line(ReportLine line) {
    if (on_ui_thread()) {
        store_report_line(std::move(line));
        return;
    }
    post_to_ui_thread([line = std::move(line)]() mutable { store_report_line(std::move(line)); });
}

void forward_progress(const Progress& progress) { runner().progress.put(progress, now_ms()); }

// On the user-interface thread, after the action's last line.
void action_finished() {
    Runner& r = runner();
    AppState& s = app_state();
    KillTimer(r.window, kProgressTimerId);
    s.running_command.reset();
    s.progress_text.clear();
    s.cancellable = false;   // a "busy" notice of a refused click goes at the next layout
    clear_cancel_request();
    r.progress.clear();
    InvalidateRect(r.window, nullptr, FALSE);
    if (r.finished) r.finished();
}

void thread_main() {
    Runner& r = runner();
    for (;;) {
        std::function<void()> action;
        {
            std::unique_lock lock(r.mutex);
            r.wake.wait(lock, [&] { return r.quit || r.next; });
            if (!r.next) return;
            action = std::move(r.next);
            r.next = nullptr;
        }
        action();
        post_to_ui_thread(action_finished);
        SetEvent(r.idle.get());
    }
}

}  // namespace

void start_action_thread(HWND window, void (*finished)()) {
    Runner& r = runner();
    r.window = window;
    r.finished = finished;
    r.quit = false;
    r.idle.reset(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    set_report_sink(forward_report_line);
    set_progress_sink(forward_progress);
    if (!r.idle) return;
    try {
        r.thread = std::thread(thread_main);
    } catch (const std::system_error&) {
        // No thread to be had: actions run on the user-interface thread, as they must then.
    }
}

bool start_action(CommandId command, std::function<void()> action, bool cancellable) {
    Runner& r = runner();
    AppState& s = app_state();
    if (s.running_command) return false;
    clear_cancel_request();
    r.progress.clear();
    s.running_command = command;
    s.cancellable = cancellable;
    s.progress_text.clear();
    InvalidateRect(r.window, nullptr, FALSE);
    if (!r.thread.joinable()) {
        action();
        action_finished();
        return true;
    }
    SetTimer(r.window, kProgressTimerId, kProgressFrameMs, nullptr);
    {
        const std::lock_guard lock(r.mutex);
        ResetEvent(r.idle.get());
        r.next = std::move(action);
    }
    r.wake.notify_one();
    return true;
}

void cancel_action() {
    if (!app_state().running_command) return;
    request_cancel();
    show_action_progress();
}

void show_action_progress() {
    Runner& r = runner();
    AppState& s = app_state();
    if (!s.running_command) return;
    const std::optional<Progress> p = r.progress.newest(now_ms());
    const bool stopping = s.cancellable && cancel_requested();
    std::u16string text = progress_status_text(p.value_or(Progress{}), stopping);
    if (text == s.progress_text) return;
    s.progress_text = std::move(text);
    InvalidateRect(r.window, nullptr, FALSE);
}

bool wait_for_action(uint32_t timeout_ms) {
    Runner& r = runner();
    if (!r.idle) return true;
    const int64_t deadline = now_ms() + timeout_ms;
    HANDLE idle = r.idle.get();
    while (WaitForSingleObject(idle, 0) != WAIT_OBJECT_0) {
        const int64_t left = deadline - now_ms();
        if (left <= 0) return false;
        MsgWaitForMultipleObjects(1, &idle, FALSE, DWORD(left), QS_SENDMESSAGE | QS_POSTMESSAGE);
        MSG msg;
        // Answers the messages other threads send (a question, work to run now) ...
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        // ... and runs the work they queued.
        run_ui_thread_work();
    }
    run_ui_thread_work();   // the action's last lines, and its end
    return true;
}

bool end_action_thread() {
    Runner& r = runner();
    set_report_sink(nullptr);
    set_progress_sink(nullptr);
    if (r.thread.joinable()) {
        {
            const std::lock_guard lock(r.mutex);
            r.quit = true;
        }
        r.wake.notify_one();
        if (WaitForSingleObject(r.idle.get(), 0) == WAIT_OBJECT_0) {
            r.thread.join();
        } else {
            r.thread.detach();
            r.left_running = true;
        }
    }
    return !r.left_running;
}
