#include "app/window_win32.h"

#include <windowsx.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "app/action_runner_win32.h"
#include "app/app_state.h"
#include "app/commands_win32.h"
#include "app/dispatch.h"
#include "app/layout.h"
#include "app/render_win32.h"
#include "app/report_view.h"
#include "app/report_clipboard_win32.h"
#include "cloud/cloud_win32.h"
#include "cloud/signature_cache_win32.h"
#include "cloud/signature_db.h"
#include "common/ask_win32.h"
#include "common/text.h"
#include "common/ui_thread_win32.h"
#include "common/win32_text.h"
#include "diagnosis/hang_watch_win32.h"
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
    // An update may have changed the rules the watch matches against.
    set_hang_watch_rules(signature_db().rules);
}

// The window's frame (caption and borders) in pixels; none before the first size.
SIZE window_frame(HWND window) {
    RECT outer{}, client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    if (client.right <= 0 || client.bottom <= 0) return {0, 0};
    return {(outer.right - outer.left) - client.right, (outer.bottom - outer.top) - client.bottom};
}

// The work area of the window's monitor; empty when unknown.
RECT work_area(HWND window) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) return RECT{};
    return monitor.rcWork;
}

LONG work_area_height(HWND window) {
    const RECT work = work_area(window);
    return work.bottom > work.top ? work.bottom - work.top : LONG_MAX;
}

// The window height (pixels) at which every page fits above the report at a client width
// (pixels), in the current language; never more than the work area.
LONG needed_window_height(HWND window, LONG client_w) {
    const float scale = app_state().dpi_f / 96.0f;
    const LONG needed =
        window_frame(window).cy + LONG(std::ceil(minimum_client_height(float(client_w) / scale) * scale));
    return std::min(needed, work_area_height(window));
}

// The size the window cannot be made smaller than: 880 x 640 logical units, or taller when a page
// needs more room above the report at that width.
SIZE minimum_track_size(HWND window) {
    const float scale = app_state().dpi_f / 96.0f;
    const LONG min_w = LONG(880.0f * scale), min_h = LONG(640.0f * scale);
    return {min_w, std::max(min_h, needed_window_height(window, min_w - window_frame(window).cx))};
}

// A language or DPI change can make a page taller than the window allows: the window grows to
// its new minimum, staying inside the work area.
void grow_to_minimum(HWND window) {
    if (IsIconic(window) || IsZoomed(window)) return;
    RECT r{}, client{};
    GetWindowRect(window, &r);
    GetClientRect(window, &client);
    const LONG h = std::max(r.bottom - r.top, needed_window_height(window, client.right));
    if (h == r.bottom - r.top) return;
    const RECT work = work_area(window);
    LONG top = r.top;
    if (work.bottom > work.top && top + h > work.bottom) top = std::max(work.top, work.bottom - h);
    SetWindowPos(window, nullptr, r.left, top, r.right - r.left, h, SWP_NOZORDER | SWP_NOACTIVATE);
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
    // In a language whose pages need more room than the default size gives.
    grow_to_minimum(window);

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
    // Its last lines have no window to go to; it is stopped before the action thread, whose
    // report path it writes through.
    stop_hang_watch();
    app_state().watching = false;
    app_state().watch_stopping = false;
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
// "running=<command name, none>", "cancellable=<0|1>", "progress=<text>", "status=<text>".
UINT status_query_message() {
    static const UINT message = RegisterWindowMessageW(L"Tovrin.StatusQuery");
    return message;
}

void answer_status_query(HWND window, HWND asker) {
    const AppState& s = app_state();
    std::u16string answer = u"running=" + std::u16string(s.running_command ? command_name(*s.running_command) : u"none") +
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
    const float x = to_logical(GET_X_LPARAM(lparam)), y = to_logical(GET_Y_LPARAM(lparam));
    const bool thumb_was_lit = s.mouse_inside && scrollbar_part_at(s.mouse_x, s.mouse_y) == ScrollbarPart::Thumb;
    s.mouse_inside = true;
    s.mouse_x = x;
    s.mouse_y = y;
    if (s.dragging_thumb) {
        drag_report_thumb(y);
        invalidate(window);
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        return;
    }
    if ((wparam & MK_LBUTTON) && s.selection_anchor >= 0) {
        const int32_t i = line_at_y(y);
        if (i >= 0) {
            s.selection_end = i;
            invalidate(window);
        }
    }
    const bool thumb_lit = scrollbar_part_at(x, y) == ScrollbarPart::Thumb;
    if (thumb_lit != thumb_was_lit) invalidate(window);
    const Region* r = hit_test(x, y);
    const RegionId hover = r ? r->id : RegionId{};
    if (hover != s.hover) {
        s.hover = hover;
        invalidate(window);
    }
    // A hand only where a click does something now.
    SetCursor(LoadCursorW(nullptr, r && r->state == RegionState::Normal ? IDC_HAND : IDC_ARROW));
}

void on_left_button_down(HWND window, LPARAM lparam) {
    const float x = to_logical(GET_X_LPARAM(lparam)), y = to_logical(GET_Y_LPARAM(lparam));
    switch (scrollbar_part_at(x, y)) {
        case ScrollbarPart::Thumb:
            take_report_thumb(x, y);
            SetCapture(window);   // the drag goes on outside the window
            invalidate(window);
            return;
        case ScrollbarPart::Above:
            scroll_report_pages(1);
            invalidate(window);
            return;
        case ScrollbarPart::Below:
            scroll_report_pages(-1);
            invalidate(window);
            return;
        case ScrollbarPart::None: break;
    }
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

void on_left_button_up(HWND window) {
    if (!app_state().dragging_thumb) return;
    release_report_thumb();
    ReleaseCapture();
    invalidate(window);
}

void on_mouse_wheel(HWND window, WPARAM wparam, LPARAM lparam) {
    POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    ScreenToClient(window, &p);
    const Rect& area = layout().report_area;
    if (!rect_contains(area, to_logical(p.x), to_logical(p.y))) return;
    // Fine-grained wheels send parts of a notch: they add up to whole lines.
    static int pending = 0;
    pending += GET_WHEEL_DELTA_WPARAM(wparam);
    const int notches = pending / WHEEL_DELTA;
    pending -= notches * WHEEL_DELTA;
    if (notches == 0) return;
    scroll_report(notches);
    invalidate(window);
}

bool on_key_down(HWND window, WPARAM key) {
    const bool control = GetKeyState(VK_CONTROL) < 0;
    switch (key) {
        case VK_ESCAPE:
            if (!app_state().cancellable) return false;
            cancel_action();
            return true;
        case 'C':
            if (!control) return false;
            copy_report();
            return true;
        case 'A':
            if (!control) return false;
            select_all_report_lines();
            break;
        case VK_PRIOR: scroll_report_pages(1); break;
        case VK_NEXT: scroll_report_pages(-1); break;
        case VK_HOME:
            if (!control) return false;
            scroll_report_to(0);
            break;
        case VK_END:
            if (!control) return false;
            follow_newest_report_lines();
            break;
        default: return false;
    }
    invalidate(window);
    return true;
}

void on_signatures_updated(HWND window) {
    // A running action may hold a copy of the database to hand back (Update Signatures): the
    // cache is merged after it.
    if (app_state().running_command) {
        life().reload_signatures = true;
        return;
    }
    std::u16string line = hot_update_line(load_signature_cache(signature_db()));
    set_hang_watch_rules(signature_db().rules);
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
            const SIZE least = minimum_track_size(window);
            auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
            info->ptMinTrackSize.x = least.cx;
            info->ptMinTrackSize.y = least.cy;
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
            grow_to_minimum(window);
            invalidate(window);
            return 0;
        }
        case WM_MOUSEMOVE:
            on_mouse_move(window, wparam, lparam);
            return 0;
        case WM_MOUSELEAVE:
            s.mouse_inside = false;
            if (s.hover) {
                s.hover = {};
                invalidate(window);
            }
            return 0;
        case WM_LBUTTONDOWN:
            on_left_button_down(window, lparam);
            return 0;
        case WM_LBUTTONUP:
            on_left_button_up(window);
            return 0;
        case WM_CAPTURECHANGED:
            if (s.dragging_thumb) {
                release_report_thumb();
                invalidate(window);
            }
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
    const ClickOutcome outcome = click_at(x, y);
    if (outcome.effect == ClickEffect::None) return;
    if (outcome.effect == ClickEffect::Language) {
        save_preferences();
        SetWindowTextW(window, to_wide(tr("app_title")).c_str());
        grow_to_minimum(window);
    } else if (outcome.effect == ClickEffect::Command) {
        run_command(CommandId(outcome.command), window);
    }
    invalidate(window);
}
