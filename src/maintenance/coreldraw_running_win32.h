// Whether CorelDRAW runs, asked by the commands that warn before they touch its folders.
#pragma once

// Refreshes the instance list first (one call that replaces the list the window shows), so a
// CorelDRAW that has exited since the last refresh no longer counts, and one started since does.
bool coreldraw_running_now();
