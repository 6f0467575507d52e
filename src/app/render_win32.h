// Drawing the window: device-independent resources once, device resources per render target.
#pragma once
#include <windows.h>

void create_device_independent_resources();
void create_device_resources(HWND window);
void release_device_resources();
void resize_render_target(UINT width_px, UINT height_px);
void render_window(HWND window);
