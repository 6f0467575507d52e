// Running a button's command.
#pragma once
#include <windows.h>

#include "app/command_ids.h"

// Runs the action behind a command; the window repaints afterwards.
void run_command(CommandId command, HWND window);
