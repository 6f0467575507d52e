#include "app/app_state.h"

#include <algorithm>

#include "common/text.h"
#include "report/report_log.h"

namespace {

void follow_stored_line(bool dropped_oldest) {
    AppState& s = app_state();
    const std::vector<ReportLine>& lines = report_lines();
    if (dropped_oldest && s.selection_anchor >= 0) {
        // The selection moves with its text; a selection whose end scrolled off disappears.
        s.selection_end -= 1;
        s.selection_anchor -= 1;
        if (s.selection_end < 0) {
            s.selection_anchor = s.selection_end = -1;
        } else if (s.selection_anchor < 0) {
            s.selection_anchor = 0;
        }
    }
    // The view needs nothing else: a view scrolled back remembers its top line by number, so it
    // stays on its text while old lines go, and one that follows the newest lines follows them.
    if (!lines.empty() && lines.back().reveal)
        s.report_top_line = int64_t(dropped_report_lines() + lines.size() - 1);
}

int32_t line_count() { return int32_t(report_lines().size()); }

}  // namespace

AppState& app_state() {
    static AppState state;
    static const bool following = (set_report_listener(follow_stored_line), true);
    (void)following;
    return state;
}

void clear_report() {
    clear_report_lines();
    AppState& s = app_state();
    s.selection_anchor = s.selection_end = -1;
    s.report_top_line = -1;
    set_status_text(u"Report cleared");
}

void set_status_text(std::u16string text) {
    AppState& s = app_state();
    s.status_text = std::move(text);
    s.busy_notice = false;   // whatever said "busy" has been replaced
}

CopyRange report_copy_range(const AppState& s) {
    CopyRange r;
    if (s.selection_anchor >= 0 && s.selection_end >= 0) {
        r.lo = std::min(s.selection_anchor, s.selection_end);
        r.hi = std::max(s.selection_anchor, s.selection_end);
    } else {
        r.lo = 0;
        r.hi = line_count() - 1;
    }
    r.ok = line_count() > 0 && r.lo <= r.hi;
    return r;
}

std::u16string report_copy_text(CopyRange r) {
    std::u16string text;
    if (!r.ok) return text;
    const std::vector<ReportLine>& lines = report_lines();
    for (int32_t i = r.lo; i <= r.hi && i < int32_t(lines.size()); ++i) {
        text += lines[size_t(i)].text;
        text += u"\r\n";
    }
    return text;
}

std::u16string report_copied_status(CopyRange r) {
    return u"Report copied (" + u16_decimal(int64_t(r.hi) - r.lo + 1) + u" lines)";
}

void select_all_report_lines() {
    AppState& s = app_state();
    s.selection_anchor = 0;
    s.selection_end = line_count() - 1;
}
