/*
 * Runs modal dialogs one at a time on the user-interface thread. ask_yes_no wraps its question in
 * a callback for show_modal_dialog, which decides there whether it may show. On closing,
 * refuse_boxes(true) belongs before dismiss_boxes(): the first stops new boxes, the second ends
 * the one already open.
 */
#include "common/ask_win32.h"

#include <atomic>

#include "common/ui_thread_win32.h"
#include "common/win32_text.h"

MessageBoxFn message_box_hook = nullptr;

namespace {

// Atomic, so it can be set or read from any thread.
std::atomic<bool> g_refused{false};
bool g_showing = false;   // user-interface thread only

BOOL CALLBACK dismiss_if_owned(HWND window, LPARAM owner) {
    wchar_t cls[16] = {};
    GetClassNameW(window, cls, 16);
    // #32770 is the window class of system dialogs; the owner test spares dialogs that belong to
    // other windows.
    if (lstrcmpW(cls, L"#32770") == 0 && GetWindow(window, GW_OWNER) == reinterpret_cast<HWND>(owner)) {
        // A yes/no box takes No; a dialog with a Cancel button takes Cancel. Each ignores the other.
        PostMessageW(window, WM_COMMAND, IDNO, 0);
        PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    }
    return TRUE;
}

}  // namespace

bool show_modal_dialog(const std::function<bool(HWND owner)>& show) {
    bool result = false;
    run_on_ui_thread([&] {
        // Tested on the user-interface thread, so g_showing needs no lock. A modal dialog pumps
        // messages, so another request can arrive while show() is still running; it returns with
        // result still false.
        if (g_showing || boxes_refused()) return;
        g_showing = true;
        result = show(ui_thread_window());
        g_showing = false;
    });
    return result;
}

bool ask_yes_no(std::u16string_view text, std::u16string_view caption, UINT icon) {
    const std::wstring t = to_wide(text), c = to_wide(caption);
    const UINT type = MB_YESNO | icon;
    return show_modal_dialog([&](HWND owner) {
        const int answer = message_box_hook ? message_box_hook(owner, t.c_str(), c.c_str(), type)
                                            : MessageBoxW(owner, t.c_str(), c.c_str(), type);
        return answer == IDYES;
    });
}

bool box_showing() { return g_showing; }

void refuse_boxes(bool refuse) { g_refused = refuse; }
bool boxes_refused() { return g_refused; }

void dismiss_boxes() {
    // EnumThreadWindows covers the calling thread's windows, hence the need to call this on the
    // user-interface thread.
    if (HWND owner = ui_thread_window())
        EnumThreadWindows(GetCurrentThreadId(), dismiss_if_owned, reinterpret_cast<LPARAM>(owner));
}
