// Drawing the window with Direct2D: the factory and the text formats once, the render target
// and the brush palette per window and DPI.
#pragma once
#include <windows.h>

#include "app/layout.h"

// The factories and text formats (text_formats_win32.h), and the layout's measuring hooks.
void create_device_independent_resources();
void create_device_resources(HWND window);
void release_device_resources();
void resize_render_target(UINT width_px, UINT height_px);

// WM_PAINT, between BeginPaint and EndPaint: lays the window out and draws everything.
void render_window();
