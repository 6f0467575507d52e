// The one window: class registration, the window procedure and the report's clipboard copy.
#pragma once
#include <windows.h>

constexpr UINT WM_APP_SIGNATURES_UPDATED = WM_APP + 1;   // posted by the background update

LRESULT CALLBACK main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Command 980 and Ctrl+C.
void copy_report();

// A click on a clickable region (logical units).
void dispatch_click(HWND window, float x, float y);

// Runs a button's command; the one place where every action is wired in.
void run_command(UINT command, HWND window);

// Reads the settings that HKCU\Software\Tovrin may override.
void load_app_settings();

// GetDpiForWindow, looked up at run time (Windows 10 1607 and later); 0 when unavailable.
UINT dpi_for_window(HWND window);

// Window size in pixels for a DPI, from the 1040 x 880 logical size.
int window_width_for_dpi(UINT dpi);
int window_height_for_dpi(UINT dpi);
