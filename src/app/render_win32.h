// Drawing the window with Direct2D and DirectWrite: factories and text formats once, the render
// target and the brush palette per window and DPI.
#pragma once
#include <windows.h>

#include "app/layout.h"

struct IDWriteFactory;
struct IDWriteTextFormat;

void create_device_independent_resources();
void create_device_resources(HWND window);
void release_device_resources();
void resize_render_target(UINT width_px, UINT height_px);

// WM_PAINT, between BeginPaint and EndPaint: lays the window out and draws everything.
void render_window();

// For text measurement (text_measure_win32.cpp); null when creation failed.
IDWriteFactory* dwrite_factory();
IDWriteTextFormat* text_format(TextFormatId id);
