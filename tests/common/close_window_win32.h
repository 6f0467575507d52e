// Closing a test program's window and reading its exit code through Windows. Wine ends a
// process that takes over a second to finish exiting with SIGKILL, so on a busy machine the
// shell may see 137 where the program itself returned 0.
#pragma once
#include <windows.h>

// Posts WM_CLOSE to `w` and waits up to 30 s for its process to end. Returns the process's
// exit code, or -1 when it could not be closed or did not end.
inline long close_window_and_wait(HWND w) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return -1;
    DWORD code = 0;
    const bool ended = PostMessageW(w, WM_CLOSE, 0, 0) && WaitForSingleObject(process, 30000) == WAIT_OBJECT_0 &&
                       GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return ended ? long(code) : -1;
}
