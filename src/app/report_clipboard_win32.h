// Copying the report to the clipboard: command 980 and Ctrl+C.
#pragma once
#include <windows.h>

// The selected lines, or the whole log, as CF_UNICODETEXT; says in the status line what it did.
void copy_report();
