// The user-interface state of the one window, and the report log every action writes to.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kMaxReportLines = 2000;

struct AppState {
    void* main_window = nullptr;   // the HWND, set on WM_CREATE
    uint32_t dpi = 96;
    float dpi_f = 96.0f;
    float client_width = 0;        // logical units (1/96 inch)
    float client_height = 0;
    int32_t current_tab = 0;       // 0 Diagnose, 1 Fix, 2 Cloud, 3 About
    int32_t tab_count = 4;
    int32_t hover_id = -1;         // the region under the mouse; set by build_layout
    bool mouse_inside = false;     // the mouse is over the client area, at mouse_x, mouse_y
    float mouse_x = 0;             // logical units
    float mouse_y = 0;
    int32_t selection_anchor = -1;
    int32_t selection_end = -1;
    int32_t report_scroll = 0;     // lines scrolled back from the newest; never negative
    std::vector<std::u16string> report_lines;
    std::u16string status_text;
    std::u16string signature_status_text;
};

// The process-wide state; touched only on the user-interface thread.
AppState& app_state();

void append_report_line(std::u16string line);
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
std::u16string report_copy_text(const AppState& state, CopyRange range);

// Status line after a copy: "Report copied (N lines)".
std::u16string report_copied_status(CopyRange range);

// Ctrl+A: select every line (nothing on an empty log).
void select_all_report_lines();

enum class LineTone { Ok, Warn, Danger, Heading, Normal };
LineTone line_tone(std::u16string_view line);
