// The yes/no question box of every action that asks before it acts. Tests of the actions
// set `message_box_hook` to answer without a window; the real box is driven in a GUI test.
#pragma once
#include <windows.h>

#include <string_view>

using MessageBoxFn = int (*)(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);

// Null: MessageBoxW.
extern MessageBoxFn message_box_hook;

// Shows the question with MB_YESNO and the icon given; true only for IDYES.
bool ask_yes_no(HWND owner, std::u16string_view text, std::u16string_view caption, UINT icon);
