// The one action thread. The window starts it when it is made and ends it when it goes. It
// runs one action at a time: a closure made on the user-interface thread that holds copies of
// its inputs. While it runs, the report lines it writes and the progress it reports reach the
// window through the user-interface thread (common/ui_thread_win32.h), and the window shows
// the action as running (app_state().running_command, progress_text, cancellable).
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>

#include "app/command_ids.h"

// The window's timer that shows the newest progress while an action runs.
constexpr UINT_PTR kProgressTimerId = 1;

// Starts the thread for the window and routes report lines and progress to it. `finished`
// is called on the user-interface thread after every action, once the window no longer
// shows it as running. Without a thread (it could not be started) actions run at once on
// the user-interface thread.
void start_action_thread(HWND window, void (*finished)());

// Hands an action over. False, and nothing changes, while another one runs.
bool start_action(CommandId command, std::function<void()> action, bool cancellable);

// Asks the running action to stop at its next safe point (the Cancel control, Esc, closing).
// Only cancellable actions look; the others run to their end.
void cancel_action();

// WM_TIMER with kProgressTimerId: shows the newest progress in progress_text.
void show_action_progress();

// Waits until no action runs, at most timeout_ms, while answering what other threads send
// to the window and running its queued work (the action may still ask something, or hand
// over its last lines); true when none runs. For the end of a session, where the window
// must not return before the work is done.
bool wait_for_action(uint32_t timeout_ms);

// Ends the thread: joins it when it is idle; false when it is still running an action (it is
// then left to end with the process, and the process must end without running anything
// beside it). The window calls it when it is destroyed; calling it again says the same.
bool end_action_thread();
