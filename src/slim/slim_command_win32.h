// The Slim command on Windows: the open-file dialog, the question, the batch.
#pragma once
#include <windows.h>
#include <commdlg.h>
#include <cderr.h>

// Tests set this to fill the dialog's buffer without showing the dialog; it returns what
// GetOpenFileNameW would and sets `error` as CommDlgExtendedError would. Null: the real dialog.
using OpenDialogFn = bool (*)(OPENFILENAMEW& dialog, DWORD& error);
extern OpenDialogFn open_dialog_hook;

// Runs on any thread: the dialog and the question are the main window's (common/ask_win32.h),
// the batch runs where it is called.
void run_slim_files_action();
