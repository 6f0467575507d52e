// The one window: class procedure, input, start-up and shut-down of the application.
#pragma once
#include <windows.h>

LRESULT CALLBACK main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// A click on a clickable region (logical units).
void dispatch_click(HWND window, float x, float y);

// GetDpiForWindow, looked up at run time (Windows 10 1607 and later); 0 when unavailable.
UINT dpi_for_window(HWND window);

// Window size in pixels for a DPI, from the 1040 x 880 logical size.
int window_width_for_dpi(UINT dpi);
int window_height_for_dpi(UINT dpi);

// The window's rectangle at a DPI, centred in the work area.
RECT centred_window_rect(UINT dpi);
