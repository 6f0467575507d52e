// Running a button's command.
#pragma once
#include <windows.h>

#include "app/command_ids.h"

// Copy, Clear, the web page, Cancel and the hang watch's toggle run at once. Every other command is an action: it is
// handed to the action thread with copies of what it needs, or, while another action runs,
// only sets the busy status text. The window repaints afterwards.
void run_command(CommandId command, HWND window);

// Starts the hang watch on the instances listed now, or stops it (app_state().watching).
void toggle_hang_watch(HWND window);
