// Work handed to the user-interface thread. The window's state, the report log and every box
// belong to that thread; another thread (the action thread) that needs one of them queues the
// work here. Queued work runs on the user-interface thread in the order it was queued, so
// report lines and state changes keep the order their writer gave them.
#pragma once
#include <windows.h>

#include <functional>

// Tells the window that work is waiting (wParam and lParam 0); its procedure answers with
// run_ui_thread_work.
constexpr UINT WM_APP_UI_WORK = WM_APP + 2;

// The main window; its thread is the user-interface thread from now on. Called on that
// thread when the window is made. Without a window (tools, tests of single steps) work runs
// at once on the thread that hands it in.
void set_ui_thread_window(HWND window);
// The window is going: work handed in from now on is dropped, and run_on_ui_thread says so.
void end_ui_thread_work();

// The main window, or null.
HWND ui_thread_window();
bool on_ui_thread();

// Queues the work and returns at once.
void post_to_ui_thread(std::function<void()> work);

// Runs the work on the user-interface thread, after everything queued before it, and returns
// when it has run: true then, false when the window is gone and the work was dropped. On the
// user-interface thread itself it runs at once.
bool run_on_ui_thread(const std::function<void()>& work);

// Runs the queued work, oldest first (user-interface thread only).
void run_ui_thread_work();

// Whether queued work is running now on the user-interface thread: the code it calls runs
// after everything queued before it.
bool running_ui_thread_work();
