// Running a button's command.
#pragma once
#include <windows.h>

// Runs the action behind a command id (command_ids.h); the window repaints afterwards.
void run_command(UINT command, HWND window);
