// Process entry: language, DPI, the window class, the main window and the message loop.
#include <windows.h>
#include <shellscalingapi.h>

#include "app/action_runner_win32.h"
#include "app/resource.h"
#include "app/window_win32.h"
#include "common/settings_win32.h"
#include "common/win32_text.h"
#include "i18n/preferences_win32.h"
#include "i18n/strings.h"

namespace {

// GetDpiForMonitor lives in shcore.dll, which Windows 7 does not have.
UINT primary_monitor_dpi() {
    HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (!monitor) return 96;
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    if (!shcore) return 96;
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*);
    auto get_dpi = reinterpret_cast<GetDpiForMonitorFn>(
        reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
    UINT x = 0, y = 0;
    if (get_dpi && SUCCEEDED(get_dpi(monitor, MDT_EFFECTIVE_DPI, &x, &y)) && x != 0) return x;
    return 96;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    load_app_settings();
    choose_startup_language();
    UINT dpi = primary_monitor_dpi();

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = main_window_proc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP));
    wc.hIconSm = wc.hIcon;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"TovrinMain";
    RegisterClassExW(&wc);

    const RECT placed = centred_window_rect(dpi);
    const int x = placed.left, y = placed.top, width = placed.right - placed.left, height = placed.bottom - placed.top;
    HWND window = CreateWindowExW(0, L"TovrinMain", to_wide(tr("app_title")).c_str(),
                                  WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, width, height, nullptr, nullptr,
                                  instance, nullptr);
    if (!window) {
        MessageBoxW(nullptr, L"Tovrin could not create its window.", L"Tovrin", MB_OK | MB_ICONERROR);
        return 0;
    }
    // The window's own DPI may differ from the primary monitor's: keep it centred where the
    // first rectangle was.
    const UINT actual = dpi_for_window(window);
    if (actual != 0 && actual != dpi) {
        const int w2 = window_width_for_dpi(actual), h2 = window_height_for_dpi(actual);
        SetWindowPos(window, nullptr, x + (width - w2) / 2, y + (height - h2) / 2, w2, h2, SWP_NOZORDER);
    }

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // An action that did not reach a safe point in time (closing waits for it, at most about
    // 10 s) ends with the process, which must not tear down what it still uses.
    if (!end_action_thread()) ExitProcess(0);
    return 0;
}
