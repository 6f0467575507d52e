// Plain GDI painting until the Direct2D renderer lands: background and report lines.
#include "app/render_win32.h"

#include "app/app_state.h"
#include "app/layout.h"
#include "common/win32_text.h"

void create_device_independent_resources() {}
void create_device_resources(HWND) {}
void release_device_resources() {}
void resize_render_target(UINT, UINT) {}

void render_window(HWND window) {
    build_layout();
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    HBRUSH background = CreateSolidBrush(RGB(246, 247, 249));
    FillRect(dc, &client, background);
    DeleteObject(background);
    SetBkMode(dc, TRANSPARENT);
    const AppState& s = app_state();
    int y = 10;
    for (const std::u16string& line : s.report_lines) {
        std::wstring w = to_wide(line);
        TextOutW(dc, 10, y, w.c_str(), int(w.size()));
        y += 18;
    }
    EndPaint(window, &ps);
}
