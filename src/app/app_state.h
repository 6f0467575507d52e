// What the one window keeps about itself: size and DPI, the page shown, the pointer, the running
// action, and the report panel's selection, view and status line. The report lines themselves
// are the report log's (report/report_log.h).
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "app/command_ids.h"

// The pages, in tab order.
enum class Tab : int32_t { Diagnose, Fix, Cloud, About };
constexpr int32_t kTabCount = 4;

// What a click on a region means: a command, or the tab, instance row or language chip at a
// position. Texts have no id.
enum class IdKind : uint8_t { None, Command, Tab, Instance, Language };

struct RegionId {
    IdKind kind = IdKind::None;
    int32_t index = 0;   // the CommandId's value for a command; a position otherwise

    bool operator==(const RegionId&) const = default;
    explicit operator bool() const { return kind != IdKind::None; }
    bool is(CommandId command) const { return kind == IdKind::Command && index == int32_t(command); }
};

constexpr RegionId command_region(CommandId command) { return {IdKind::Command, int32_t(command)}; }
constexpr RegionId tab_region(Tab tab) { return {IdKind::Tab, int32_t(tab)}; }
constexpr RegionId instance_region(int32_t position) { return {IdKind::Instance, position}; }
constexpr RegionId language_region(int32_t position) { return {IdKind::Language, position}; }

struct AppState {
    void* main_window = nullptr;   // the HWND, set on WM_CREATE
    uint32_t dpi = 96;
    float dpi_f = 96.0f;
    float client_width = 0;        // logical units (1/96 inch)
    float client_height = 0;
    Tab current_tab = Tab::Diagnose;
    RegionId hover;                // the region under the mouse; set by build_layout
    bool mouse_inside = false;     // the mouse is over the client area, at mouse_x, mouse_y
    float mouse_x = 0;             // logical units
    float mouse_y = 0;

    // The running action (action_runner_win32.h). While a command runs, its button looks busy,
    // the other actions are disabled, and the status bar shows progress_text (with a Cancel
    // control while cancellable).
    std::optional<CommandId> running_command;
    std::u16string progress_text;
    bool cancellable = false;
    bool busy_notice = false;      // a click on a disabled action said "busy"; gone when the action ends
    bool watching = false;         // the hang watch runs (diagnosis/hang_watch_win32.h)
    bool watch_stopping = false;   // it was asked to stop and has not ended yet

    int32_t selection_anchor = -1; // report lines; -1: no selection
    int32_t selection_end = -1;
    // The report view: the number (dropped_report_lines() + index) of the line pinned at the top
    // of the view, or -1 while the view follows the newest lines.
    int64_t report_top_line = -1;
    bool dragging_thumb = false;   // the report's scrollbar thumb is held by the mouse
    float thumb_grab = 0;          // where in the thumb it was taken, from its top
    std::u16string status_text;
};

// The process-wide state; touched only on the user-interface thread. From its first use on
// it follows the report log: the selection moves with its lines as old ones are dropped, and
// a line that asks to be revealed is pinned at the top of the view.
AppState& app_state();

// Command ClearReport: empties the log and says so in the status line.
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
