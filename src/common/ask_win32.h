// The question boxes of every action that asks before it acts, and the other modal dialogs.
// Each is owned by the main window (ui_thread_window()), so the window is disabled while one
// shows and nothing in it can start a second action or a second box. A box asked for on
// another thread is shown by the user-interface thread, and the asking thread waits for the
// answer. Tests set `message_box_hook` to answer without a window; the real box is driven in
// a GUI test.
#pragma once
#include <windows.h>

#include <functional>
#include <string_view>

using MessageBoxFn = int (*)(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);

// Null: MessageBoxW.
extern MessageBoxFn message_box_hook;

// Shows the question with MB_YESNO and the icon given; true only for IDYES.
bool ask_yes_no(std::u16string_view text, std::u16string_view caption, UINT icon);

// Shows a modal dialog of the main window: `show` runs on the user-interface thread with the
// window as owner and its result comes back. False without calling `show` while another box
// shows or while boxes are refused.
bool show_modal_dialog(const std::function<bool(HWND owner)>& show);

// Whether a box shows now (user-interface thread).
bool box_showing();

// While the window closes every box is refused: questions are answered No.
void refuse_boxes(bool refuse);
bool boxes_refused();

// Ends the boxes the main window shows now (user-interface thread): a question box answers
// No, the open-file dialog is cancelled.
void dismiss_boxes();
