/*
 * Works out which report lines are in view, afresh on each call, from the log, the layout's report
 * area and one stored position, report_top_line. A negative position follows the newest lines; any
 * other also counts the lines already dropped from the log, so it keeps naming the same line as
 * old ones go. Wheel, page and thumb scrolling all end in scroll_report_to, which writes the
 * position; first_visible_line reads it back, and the slots, the hit tests and the scrollbar build
 * on that. Nothing here repaints: the caller invalidates the window.
 */
#include "app/report_view.h"

#include <algorithm>
#include <cmath>

#include "report/report_log.h"

namespace {

constexpr float kMinLineHeight = 17;
constexpr float kLinesTop = 8;      // from the area's top to the first line
constexpr float kLinesBottom = 6;   // from the last line to the area's bottom
// The scrollbar: a narrow track inside the area's right margin, so that lines never run under it.
constexpr float kTrackWidth = 6;
// The track covers 5 to 11 units from the area's right edge, and its grip reaches 15, so a press
// on text, which ends at 16, never takes the bar.
constexpr float kTrackRightGap = 5;
constexpr float kTrackVerticalGap = 6;
constexpr float kMinThumbHeight = 24;
// Where a press takes the scrollbar: wider than the track, as a narrow bar is hard to hit.
constexpr float kTrackGrip = 4;

const std::vector<ReportLine>& lines() { return report_lines(); }
int32_t line_count() { return int32_t(report_lines().size()); }

}  // namespace

float line_height(std::u16string_view line, float width) {
    if (line.empty()) return kMinLineHeight;
    // A negative height means the text could not be measured; the line then counts as one plain
    // line. The 3 added units keep lines apart: a height of 13 gives 16, raised to 17, and 34
    // gives 37.
    const float h = measure_text_height(line, TextFormatId::Report, width);
    if (h < 0) return kMinLineHeight;
    return std::max(kMinLineHeight, h + 3);
}

float report_line_width() { return layout().report_area.w - kReportTextLeft - kReportTextRight; }

// Walks back from the newest line, adding heights until the next one would not fit. With an area
// 100 high, 86 are left for lines: five of 17 take 85, a sixth would need 102, so a log of 20
// lines gives 15.
int32_t newest_first_line() {
    const int32_t n = line_count();
    if (n == 0) return 0;
    const float space = layout().report_area.h - kLinesTop - kLinesBottom, width = report_line_width();
    float sum = 0;
    int32_t i = n;
    while (i > 0) {
        const float h = line_height(lines()[size_t(i - 1)].text, width);
        if (sum + h > space) break;
        sum += h;
        i -= 1;
    }
    // The newest line alone is taller than the area: show it anyway, clipped.
    return std::min(i, n - 1);
}

int32_t first_visible_line() {
    const int32_t newest = newest_first_line();
    const int64_t top = app_state().report_top_line;
    if (top < 0) return newest;
    // With 100 lines dropped, a stored 120 is index 20. Once 130 are dropped it would be -10, and
    // the view rests on the oldest line kept. The upper bound stops the view at the newest lines.
    const int64_t index = top - int64_t(dropped_report_lines());
    return int32_t(std::clamp<int64_t>(index, 0, newest));
}

std::vector<ReportSlot> visible_report_slots() {
    std::vector<ReportSlot> slots;
    const Rect& area = layout().report_area;
    const int32_t n = line_count(), first = first_visible_line();
    const float width = report_line_width(), limit = area.bottom() - kLinesBottom;
    float y = area.y + kLinesTop;
    for (int32_t i = first; i < n; ++i) {
        const float bottom = y + line_height(lines()[size_t(i)].text, width);
        // Only whole lines are listed, except the first: without that exception a line taller than
        // the area would leave the view empty.
        if (bottom > limit && i != first) break;
        slots.push_back({i, y, bottom});
        y = bottom;
    }
    return slots;
}

int32_t line_at_y(float y) {
    const Rect& area = layout().report_area;
    if (area.w < 10 || y < area.y || y > area.bottom()) return -1;
    const std::vector<ReportSlot> slots = visible_report_slots();
    if (slots.empty()) return -1;
    // The gap above the first line belongs to it.
    if (y < slots.front().top) return slots.front().line;
    // Bands touch, so a y on the border of two lines belongs to the lower one.
    for (const ReportSlot& slot : slots)
        if (y < slot.bottom) return slot.line;
    return -1;
}

void scroll_report_to(int32_t first_line) {
    AppState& s = app_state();
    // Reaching the newest lines stores -1 rather than an index, so that the view moves on with
    // lines written later.
    if (first_line >= newest_first_line()) {
        s.report_top_line = -1;
        return;
    }
    // The reverse of first_visible_line: index 5 with 100 lines dropped is stored as 105. A
    // negative index means the oldest line.
    s.report_top_line = int64_t(dropped_report_lines()) + std::max(0, first_line);
}

void scroll_report(int32_t lines_back) { scroll_report_to(first_visible_line() - lines_back); }

void follow_newest_report_lines() { app_state().report_top_line = -1; }

void scroll_report_pages(int32_t pages) {
    const int32_t in_view = int32_t(visible_report_slots().size());
    // With 12 lines in view a page is 11; with one in view it is still 1, or paging would stand
    // still.
    scroll_report(pages * std::max(1, in_view - 1));
}

ReportScrollbar report_scrollbar() {
    ReportScrollbar bar;
    const Rect& area = layout().report_area;
    const int32_t newest = newest_first_line(), n = line_count();
    // Everything fits when newest is 0; leaving here also keeps the thumb's position below from
    // dividing by zero.
    if (newest <= 0 || area.h <= 2 * kTrackVerticalGap) return bar;
    bar.shown = true;
    bar.track = {area.right() - kTrackRightGap - kTrackWidth, area.y + kTrackVerticalGap, kTrackWidth,
                 area.h - 2 * kTrackVerticalGap};
    const float in_view = float(visible_report_slots().size());
    // The thumb's share of the track is the share of lines in view: 10 of 100 on a track of 200
    // would be 20, raised to 24. The lower bound gives way on a track shorter than 24, as clamp
    // needs its bounds in order.
    const float thumb_h =
        std::clamp(bar.track.h * in_view / float(n), std::min(kMinThumbHeight, bar.track.h), bar.track.h);
    const float thumb_y = bar.track.y + (bar.track.h - thumb_h) * float(first_visible_line()) / float(newest);
    bar.thumb = {bar.track.x, thumb_y, kTrackWidth, thumb_h};
    return bar;
}

ScrollbarPart scrollbar_part_at(float x, float y) {
    const ReportScrollbar bar = report_scrollbar();
    if (!bar.shown) return ScrollbarPart::None;
    const Rect grip{bar.track.x - kTrackGrip, bar.track.y, bar.track.w + 2 * kTrackGrip, bar.track.h};
    if (!rect_contains(grip, x, y)) return ScrollbarPart::None;
    if (y < bar.thumb.y) return ScrollbarPart::Above;
    if (y > bar.thumb.bottom()) return ScrollbarPart::Below;
    return ScrollbarPart::Thumb;
}

int32_t first_line_for_thumb_top(float thumb_top) {
    const ReportScrollbar bar = report_scrollbar();
    const float free = bar.track.h - bar.thumb.h;
    if (!bar.shown || free <= 0) return first_visible_line();
    const float share = std::clamp((thumb_top - bar.track.y) / free, 0.0f, 1.0f);
    return int32_t(std::lround(share * float(newest_first_line())));
}

bool take_report_thumb(float x, float y) {
    if (scrollbar_part_at(x, y) != ScrollbarPart::Thumb) return false;
    AppState& s = app_state();
    s.dragging_thumb = true;
    // Keeps how far below the thumb's top it was taken, so that the first move does not make its
    // top jump to the mouse.
    s.thumb_grab = y - report_scrollbar().thumb.y;
    return true;
}

void drag_report_thumb(float y) {
    AppState& s = app_state();
    if (s.dragging_thumb) scroll_report_to(first_line_for_thumb_top(y - s.thumb_grab));
}

// Clears the flag only; the window releases the mouse capture itself, after this call, so the
// capture message that follows finds no drag to end.
void release_report_thumb() { app_state().dragging_thumb = false; }

SelectionRange report_selection() {
    const AppState& s = app_state();
    if (s.selection_anchor < 0) return {};
    SelectionRange r{std::min(s.selection_anchor, s.selection_end), std::max(s.selection_anchor, s.selection_end)};
    if (r.lo < 0) return {};
    return r;
}
