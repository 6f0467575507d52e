#include "common/ui_thread_win32.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace {

// Whether a piece of work handed in by run_on_ui_thread has run, or never will.
struct Waiter {
    bool ran = false;
    bool dropped = false;
};

struct Item {
    std::function<void()> work;
    std::shared_ptr<Waiter> waiter;   // null for posted work
};

struct Queue {
    std::mutex mutex;
    std::condition_variable settled;   // a waiter's work ran or was dropped
    std::deque<Item> items;
    HWND window = nullptr;
    DWORD thread = 0;
    bool ended = false;
    bool notice_sent = false;   // a WM_APP_UI_WORK is on its way for the items queued
    int running = 0;            // nesting of run_ui_thread_work (a box inside work runs more work)
};

Queue& queue() {
    static Queue q;
    return q;
}

// No window was ever set: work runs where it is handed in.
bool without_window(Queue& q) { return !q.window && !q.ended; }

}  // namespace

void set_ui_thread_window(HWND window) {
    Queue& q = queue();
    const std::lock_guard lock(q.mutex);
    q.window = window;
    q.thread = window ? GetCurrentThreadId() : 0;
    q.ended = false;
    q.notice_sent = false;
}

void end_ui_thread_work() {
    Queue& q = queue();
    const std::lock_guard lock(q.mutex);
    q.ended = true;
    for (Item& item : q.items)
        if (item.waiter) item.waiter->dropped = true;
    q.items.clear();
    q.settled.notify_all();
}

HWND ui_thread_window() {
    Queue& q = queue();
    const std::lock_guard lock(q.mutex);
    return q.ended ? nullptr : q.window;
}

bool on_ui_thread() {
    Queue& q = queue();
    const std::lock_guard lock(q.mutex);
    return q.thread != 0 && q.thread == GetCurrentThreadId();
}

void post_to_ui_thread(std::function<void()> work) {
    Queue& q = queue();
    HWND notify = nullptr;
    {
        std::unique_lock lock(q.mutex);
        if (q.ended) return;
        if (without_window(q)) {
            lock.unlock();
            work();
            return;
        }
        q.items.push_back({std::move(work), nullptr});
        if (!q.notice_sent) {
            q.notice_sent = true;
            notify = q.window;
        }
    }
    if (notify) PostMessageW(notify, WM_APP_UI_WORK, 0, 0);
}

bool run_on_ui_thread(const std::function<void()>& work) {
    Queue& q = queue();
    const auto waiter = std::make_shared<Waiter>();
    HWND window = nullptr;
    {
        std::unique_lock lock(q.mutex);
        if (q.ended) return false;
        if (without_window(q) || q.thread == GetCurrentThreadId()) {
            lock.unlock();
            work();
            return true;
        }
        // The caller waits below until the work ran or was dropped, so a reference will do.
        q.items.push_back({[&work] { work(); }, waiter});
        window = q.window;
    }
    // Sent, not posted: the user-interface thread takes it even inside a box's own message loop.
    SendMessageW(window, WM_APP_UI_WORK, 0, 0);
    std::unique_lock lock(q.mutex);
    while (!waiter->ran && !waiter->dropped) {
        // A window destroyed before its thread took the work never will. (Work taken already
        // is running: wait for it.)
        if (!IsWindow(window) && std::erase_if(q.items, [&](const Item& item) { return item.waiter == waiter; }))
            return false;
        q.settled.wait_for(lock, std::chrono::milliseconds(100));
    }
    return waiter->ran;
}

void run_ui_thread_work() {
    Queue& q = queue();
    ++q.running;
    for (;;) {
        Item item;
        {
            const std::lock_guard lock(q.mutex);
            if (q.items.empty()) {
                q.notice_sent = false;
                break;
            }
            item = std::move(q.items.front());
            q.items.pop_front();
        }
        item.work();
        if (item.waiter) {
            const std::lock_guard lock(q.mutex);
            item.waiter->ran = true;
            q.settled.notify_all();
        }
    }
    --q.running;
}

bool running_ui_thread_work() { return queue().running > 0; }
