#include "app/window_win32.h"

#include <windowsx.h>

#include <utility>

#include "app/action_runner_win32.h"
#include "app/app_state.h"
#include "app/commands_win32.h"
#include "app/dispatch.h"
#include "app/layout.h"
#include "app/render_win32.h"
#include "app/report_clipboard_win32.h"
#include "cloud/cloud_win32.h"
#include "cloud/signature_cache_win32.h"
#include "cloud/signature_db.h"
#include "common/ask_win32.h"
#include "common/text.h"
#include "common/ui_thread_win32.h"
#include "common/win32_text.h"
#include "envcheck/printer_switch_win32.h"
#include "i18n/preferences_win32.h"
#include "i18n/strings.h"
#include "report/report_log.h"
#include "target/instances_win32.h"

namespace {

// How long closing waits for the running action to reach its next safe point.
constexpr UINT kCloseWaitMs = 10000;
constexpr UINT_PTR kCloseTimerId = 2;   // kProgressTimerId is the action runner's

struct WindowLife {
    bool closing = false;            // asked to close while an action runs; it ends when the action does
    bool exit_work_done = false;     // printer restored and preferences saved
    bool reload_signatures = false;  // a background update came while an action ran
};

WindowLife& life() {
    static WindowLife l;
    return l;
}

void on_signatures_updated(HWND window);

float to_logical(int pixels) { return float(pixels) * 96.0f / app_state().dpi_f; }

void invalidate(HWND window) { InvalidateRect(window, nullptr, FALSE); }

// After every action, on the user-interface thread.
void on_action_finished() {
    HWND window = static_cast<HWND>(app_state().main_window);
    if (life().closing) {
        DestroyWindow(window);
        return;
    }
    if (std::exchange(life().reload_signatures, false)) on_signatures_updated(window);
}

void on_create(HWND window) {
    AppState& s = app_state();
    s.main_window = window;
    life() = WindowLife{};
    set_ui_thread_window(window);
    refuse_boxes(false);
    s.dpi = dpi_for_window(window);
    if (s.dpi == 0) s.dpi = 96;
    s.dpi_f = float(s.dpi);
    const RECT placed = centred_window_rect(s.dpi);
    SetWindowPos(window, nullptr, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top,
                 SWP_NOZORDER);
    create_device_independent_resources();
    create_device_resources(window);
    RECT client{};
    GetClientRect(window, &client);
    s.client_width = to_logical(client.right - client.left);
    s.client_height = to_logical(client.bottom - client.top);

    SignatureDb& db = signature_db();
    db.rules = builtin_rules();
    SignatureLoadResult loaded = load_signature_cache(db);
    signature_status_text() = startup_signature_status(loaded.message);

    append_report_line(u"Tovrin ready. When CDR hangs, switch to the Diagnose tab and click Capture Now.");
    append_report_line(signature_load_line(loaded));

    // Only when the switch is on now; toggling later neither starts nor stops it.
    start_background_update(window);

    refresh_instances();
    start_action_thread(window, on_action_finished);
}

// What ends every run, once: the user's printer back, the language saved.
void do_exit_work() {
    if (std::exchange(life().exit_work_done, true)) return;
    restore_printer_at_exit();
    save_preferences();
}

// Asks the running action to stop at its next safe point; no box opens any more, and the one
// open now answers No.
void stop_for_closing() {
    life().closing = true;
    refuse_boxes(true);
    cancel_action();
    dismiss_boxes();
}

void on_close(HWND window) {
    if (!app_state().running_command) {
        DestroyWindow(window);
        return;
    }
    if (life().closing) return;
    // The window keeps answering and painting while the action stops; it closes when the
    // action has ended (on_action_finished), or after the wait at the latest.
    stop_for_closing();
    SetTimer(window, kCloseTimerId, kCloseWaitMs, nullptr);
}

// Log-off or shut-down: the process may end as soon as this returns, so the action is waited
// for here, and everything closing does is done before.
void on_end_session(HWND window) {
    stop_for_closing();
    // A box open now is below this call on the stack, and the action waits for its answer:
    // it stands before its work, so there is nothing to wait for.
    if (!box_showing()) wait_for_action(kCloseWaitMs);
    do_exit_work();
    DestroyWindow(window);
}

void on_destroy() {
    // Work handed over from now on finds no window.
    end_ui_thread_work();
    KillTimer(static_cast<HWND>(app_state().main_window), kCloseTimerId);
    do_exit_work();
    end_action_thread();
    release_device_resources();
    PostQuitMessage(0);
}

// Another program on the desktop (automation, an assistive tool) asks what the status bar
// says: the window draws its text itself, so no control holds it. The asker sends this message
// with its own window in wParam and gets the answer there as WM_COPYDATA: UTF-16 lines
// "running=<command id, 0 for none>", "cancellable=<0|1>", "progress=<text>", "status=<text>".
UINT status_query_message() {
    static const UINT message = RegisterWindowMessageW(L"Tovrin.StatusQuery");
    return message;
}

void answer_status_query(HWND window, HWND asker) {
    const AppState& s = app_state();
    std::u16string answer = u"running=" + u16_decimal_unsigned(s.running_command ? uint32_t(*s.running_command) : 0) +
                            u"\ncancellable=" + (s.cancellable ? u"1" : u"0") + u"\nprogress=" + s.progress_text +
                            u"\nstatus=" + s.status_text;
    COPYDATASTRUCT data{};
    data.dwData = 1;
    data.cbData = DWORD(answer.size() * sizeof(char16_t));
    data.lpData = answer.data();
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(asker, WM_COPYDATA, reinterpret_cast<WPARAM>(window), reinterpret_cast<LPARAM>(&data),
                        SMTO_ABORTIFHUNG, 500, &ignored);
}

void on_mouse_move(HWND window, WPARAM wparam, LPARAM lparam) {
    TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window, 0};
    TrackMouseEvent(&track);
    AppState& s = app_state();
    float x = to_logical(GET_X_LPARAM(lparam)), y = to_logical(GET_Y_LPARAM(lparam));
    if ((wparam & MK_LBUTTON) && s.selection_anchor >= 0) {
        int32_t i = line_at_y(y);
        if (i >= 0) {
            s.selection_end = i;
            invalidate(window);
        }
    }
    s.mouse_inside = true;
    s.mouse_x = x;
    s.mouse_y = y;
    const Region* r = hit_test(x, y);
    int32_t hover = r ? int32_t(r->id) : -1;
    if (hover != s.hover_id) {
        s.hover_id = hover;
        invalidate(window);
    }
    SetCursor(LoadCursorW(nullptr, r ? IDC_HAND : IDC_ARROW));
}

void on_left_button_down(HWND window, LPARAM lparam) {
    float x = to_logical(GET_X_LPARAM(lparam)), y = to_logical(GET_Y_LPARAM(lparam));
    if (hit_test(x, y)) {
        dispatch_click(window, x, y);
        return;
    }
    const Rect& area = layout().report_area;
    if (area.w > 10 && rect_contains(area, x, y)) {
        AppState& s = app_state();
        s.selection_anchor = s.selection_end = line_at_y(y);
        invalidate(window);
    }
}

void on_mouse_wheel(HWND window, WPARAM wparam, LPARAM lparam) {
    POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    ScreenToClient(window, &p);
    const Rect& area = layout().report_area;
    if (!rect_contains(area, to_logical(p.x), to_logical(p.y))) return;
    AppState& s = app_state();
    int notches = GET_WHEEL_DELTA_WPARAM(wparam) / WHEEL_DELTA;
    s.report_scroll += notches;
    if (s.report_scroll < 0) s.report_scroll = 0;
    invalidate(window);
}

bool on_key_down(HWND window, WPARAM key) {
    if (key == VK_ESCAPE) {
        if (!app_state().cancellable) return false;
        cancel_action();
        return true;
    }
    if (GetKeyState(VK_CONTROL) >= 0) return false;
    if (key == 'C') {
        copy_report();
        return true;
    }
    if (key == 'A') {
        select_all_report_lines();
        invalidate(window);
        return true;
    }
    return false;
}

void on_signatures_updated(HWND window) {
    // A running action may hold a copy of the database to hand back (Update Signatures): the
    // cache is merged after it.
    if (app_state().running_command) {
        life().reload_signatures = true;
        return;
    }
    std::u16string line = hot_update_line(load_signature_cache(signature_db()));
    if (!line.empty()) append_report_line(std::move(line));
    invalidate(window);
}

}  // namespace

UINT dpi_for_window(HWND window) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static auto fn = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    return fn ? fn(window) : 0;
}

int window_width_for_dpi(UINT dpi) { return int(double(dpi) * 1040 / 96.0); }
int window_height_for_dpi(UINT dpi) { return int(double(dpi) * 880 / 96.0); }

RECT centred_window_rect(UINT dpi) {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int w = window_width_for_dpi(dpi), h = window_height_for_dpi(dpi);
    const int x = work.left + ((work.right - work.left) - w) / 2;
    const int y = work.top + ((work.bottom - work.top) - h) / 2;
    return RECT{x, y, x + w, y + h};
}

LRESULT CALLBACK main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    AppState& s = app_state();
    switch (message) {
        case WM_CREATE:
            on_create(window);
            return 0;
        case WM_DESTROY:
            on_destroy();
            return 0;
        case WM_CLOSE:
            on_close(window);
            return 0;
        case WM_ENDSESSION:
            if (wparam) on_end_session(window);
            return 0;
        case WM_TIMER:
            if (wparam == kProgressTimerId) show_action_progress();
            if (wparam == kCloseTimerId) DestroyWindow(window);
            return 0;
        case WM_APP_UI_WORK:
            run_ui_thread_work();
            invalidate(window);
            return 0;
        case WM_SIZE: {
            UINT w = LOWORD(lparam), h = HIWORD(lparam);
            resize_render_target(w ? w : 1, h ? h : 1);
            s.client_width = float(w) * 96.0f / s.dpi_f;
            s.client_height = float(h) * 96.0f / s.dpi_f;
            invalidate(window);
            return 0;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(window, &ps);
            render_window();
            EndPaint(window, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
            info->ptMinTrackSize.x = LONG(s.dpi_f * 880.0f / 96.0f);
            info->ptMinTrackSize.y = LONG(s.dpi_f * 640.0f / 96.0f);
            return 0;
        }
        case WM_DPICHANGED: {
            UINT dpi = HIWORD(wparam);
            if (dpi == 0) dpi = dpi_for_window(window);
            if (dpi == 0) dpi = 96;
            s.dpi = dpi;
            s.dpi_f = float(dpi);
            const RECT* r = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(window, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            create_device_resources(window);
            invalidate(window);
            return 0;
        }
        case WM_MOUSEMOVE:
            on_mouse_move(window, wparam, lparam);
            return 0;
        case WM_MOUSELEAVE:
            s.mouse_inside = false;
            if (s.hover_id != -1) {
                s.hover_id = -1;
                invalidate(window);
            }
            return 0;
        case WM_LBUTTONDOWN:
            on_left_button_down(window, lparam);
            return 0;
        case WM_MOUSEWHEEL:
            on_mouse_wheel(window, wparam, lparam);
            return 0;
        case WM_KEYDOWN:
            if (on_key_down(window, wparam)) return 0;
            break;
        case WM_APP_SIGNATURES_UPDATED:
            on_signatures_updated(window);
            return 0;
    }
    if (message == status_query_message()) {
        answer_status_query(window, reinterpret_cast<HWND>(wparam));
        return 1;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

void dispatch_click(HWND window, float x, float y) {
    const Region* region = hit_test(x, y);
    if (!region) return;
    ClickOutcome outcome = apply_click(*region);
    if (outcome.effect == ClickEffect::Language) {
        save_preferences();
        SetWindowTextW(window, to_wide(tr("app_title")).c_str());
    } else if (outcome.effect == ClickEffect::Command) {
        run_command(CommandId(outcome.command), window);
    }
    invalidate(window);
}
