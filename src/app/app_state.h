// What the one window keeps about itself: size and DPI, the page shown, the pointer, and the
// report panel's selection, scroll position and status line. The report lines themselves
// are the report log's (report/report_log.h).
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "app/command_ids.h"

// The pages, in tab order.
enum class Tab : int32_t { Diagnose, Fix, Cloud, About };
constexpr int32_t kTabCount = 4;

struct AppState {
    void* main_window = nullptr;   // the HWND, set on WM_CREATE
    uint32_t dpi = 96;
    float dpi_f = 96.0f;
    float client_width = 0;        // logical units (1/96 inch)
    float client_height = 0;
    Tab current_tab = Tab::Diagnose;
    int32_t hover_id = -1;         // the region under the mouse; set by build_layout
    bool mouse_inside = false;     // the mouse is over the client area, at mouse_x, mouse_y
    float mouse_x = 0;             // logical units
    float mouse_y = 0;
    int32_t selection_anchor = -1; // report lines; -1: no selection
    int32_t selection_end = -1;
    int32_t report_scroll = 0;     // lines scrolled back from the newest; never negative
    std::u16string status_text;

    // The running action (action_runner_win32.h): its command, what the status bar says of its
    // progress, and whether it can be cancelled now.
    std::optional<CommandId> running_command;
    std::u16string progress_text;
    bool cancellable = false;
};

// The process-wide state; touched only on the user-interface thread. From its first use on
// it follows the report log: the selection moves with its lines as old ones are dropped, and
// every new line brings the view back to the newest lines.
AppState& app_state();

// Command 981: empties the log and says so in the status line.
void clear_report();
void set_status_text(std::u16string text);

// The lines copy_report takes: the selection, or the whole log without one.
struct CopyRange {
    bool ok = false;   // false: nothing to copy ("No report to copy")
    int32_t lo = 0;
    int32_t hi = -1;
};
CopyRange report_copy_range(const AppState& state);

// The clipboard text of a range: every line followed by CR LF.
std::u16string report_copy_text(CopyRange range);

// Status line after a copy: "Report copied (N lines)".
std::u16string report_copied_status(CopyRange range);

// Ctrl+A: select every line (nothing on an empty log).
void select_all_report_lines();
