// Tovrin's main window (the real window procedure) in a small host program, so that the GUI
// test can press a button without clicking on it:
//   WM_APP+100  run_command(wParam), posted, once the last action has ended
//   WM_APP+101  write the report log, status text and remembered printer to the dump file
// The dump is written once more after the message loop, when the window is gone.
//   envcheck_host DUMPFILE
#include <windows.h>

#include <string>

#include "app/app_state.h"
#include "app/commands_win32.h"
#include "app/window_win32.h"
#include "common/settings_win32.h"
#include "common/win32_text.h"
#include "envcheck/printer_switch.h"
#include "i18n/preferences_win32.h"
#include "i18n/strings.h"
#include "printer_host_messages.h"
#include "report/report_log.h"

namespace {

std::wstring dump_path;

void append_utf8(std::string& out, const std::u16string& text) {
    std::wstring w = to_wide(text);
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), bytes.data(), n, nullptr, nullptr);
    out += bytes;
}

void write_dump() {
    const AppState& s = app_state();
    std::string out;
    for (const ReportLine& line : report_lines()) {
        out += "log: ";
        append_utf8(out, line.text);
        out += "\n";
    }
    out += "status: ";
    append_utf8(out, s.status_text);
    out += "\nremembered: ";
    append_utf8(out, remembered_printer());
    out += "\n";
    HANDLE f = CreateFileW(dump_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(f, out.data(), DWORD(out.size()), &written, nullptr);
    CloseHandle(f);
}

LRESULT CALLBACK host_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kHostRunCommand) {
        // A press while the last action still ends waits for it, as a user would.
        if (app_state().running_command) {
            Sleep(10);
            PostMessageW(window, message, wparam, lparam);
            return 0;
        }
        if (wparam == 504) run_command(CommandId::Printer, window);   // the printer button's number
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    }
    if (message == kHostDump) {
        write_dump();
        return 1;
    }
    return main_window_proc(window, message, wparam, lparam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    dump_path = argv[1];
    load_app_settings();
    choose_startup_language();

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = host_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"TovrinMain";
    RegisterClassExW(&wc);
    HWND window = CreateWindowExW(0, L"TovrinMain", to_wide(tr("app_title")).c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  CW_USEDEFAULT, CW_USEDEFAULT, window_width_for_dpi(96), window_height_for_dpi(96),
                                  nullptr, nullptr, wc.hInstance, nullptr);
    if (!window) return 4;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    write_dump();
    return 0;
}
