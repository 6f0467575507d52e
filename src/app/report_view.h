// The report panel's view of the log: which lines are in view, scrolling by wheel, keys and
// scrollbar, and the selection. The view follows the newest lines until scrolled back; a view
// scrolled back stays on its lines while new ones arrive, and a line written to be revealed
// (ReportLine::reveal) is brought to the top, as far as the view can scroll.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/layout.h"

// One report line as drawn: its index and its band [top, bottom) in logical units.
struct ReportSlot {
    int32_t line = 0;
    float top = 0, bottom = 0;
};

// The report's scrollbar, shown when the log holds more lines than the view.
struct ReportScrollbar {
    bool shown = false;
    Rect track;
    Rect thumb;
};

// Report lines are drawn from kReportTextLeft inside the area's left edge to kReportTextRight
// inside its right edge, where the scrollbar runs.
constexpr float kReportTextLeft = 14;
constexpr float kReportTextRight = 16;

// Height of one report line wrapped at width: at least 17.
float line_height(std::u16string_view line, float width);

// The width report lines wrap at.
float report_line_width();

// The first line in view.
int32_t first_visible_line();

// The first line in view when the view follows the newest lines: the newest lines that fit.
int32_t newest_first_line();

// The lines the report area shows, from the first visible one down; the first is always
// shown, even when it is taller than the area (the renderer clips it).
std::vector<ReportSlot> visible_report_slots();

// Index of the report line under y in the report area, or -1.
int32_t line_at_y(float y);

// Scrolls the view by whole lines, positive toward older lines. It stops at the oldest line and
// at the newest lines; turns past either end are not kept.
void scroll_report(int32_t lines);

// Puts a line at the top of the view, or follows the newest lines when it is among them.
void scroll_report_to(int32_t first_line);

void follow_newest_report_lines();

// Page Up / Page Down, and a click on the scrollbar's track: a view's worth of lines, less one
// so that a line stays in view for the eye to follow. Positive: toward older lines.
void scroll_report_pages(int32_t pages);

ReportScrollbar report_scrollbar();

enum class ScrollbarPart { None, Thumb, Above, Below };
ScrollbarPart scrollbar_part_at(float x, float y);

// The first line for the thumb's top at thumb_top while it is dragged.
int32_t first_line_for_thumb_top(float thumb_top);

// Dragging the thumb: taken at y (true when y is on the thumb), moved with the mouse, let go.
bool take_report_thumb(float x, float y);
void drag_report_thumb(float y);
void release_report_thumb();

// Highlighted report lines: lo..hi, or lo = -1 when nothing is selected.
struct SelectionRange {
    int32_t lo = -1, hi = -1;
};
SelectionRange report_selection();

inline bool is_selected_line(SelectionRange r, int32_t line) { return r.lo >= 0 && line >= r.lo && line <= r.hi; }

