#include "app/app_state.h"

#include <algorithm>

#include "common/text.h"

AppState& app_state() {
    static AppState state;
    return state;
}

void append_report_line(std::u16string line) {
    AppState& s = app_state();
    s.report_lines.push_back(std::move(line));
    if (s.report_lines.size() > kMaxReportLines) {
        s.report_lines.erase(s.report_lines.begin());
        // The selection moves with its text; a selection whose end scrolled off disappears.
        if (s.selection_anchor >= 0) {
            s.selection_end -= 1;
            s.selection_anchor -= 1;
            if (s.selection_end < 0) {
                s.selection_anchor = s.selection_end = -1;
            } else if (s.selection_anchor < 0) {
                s.selection_anchor = 0;
            }
        }
    }
    s.report_scroll = 0;
}

void clear_report() {
    AppState& s = app_state();
    s.report_lines.clear();
    s.selection_anchor = s.selection_end = -1;
    s.report_scroll = 0;
    set_status_text(u"Report cleared");
}

void set_status_text(std::u16string text) { app_state().status_text = std::move(text); }

CopyRange report_copy_range(const AppState& s) {
    CopyRange r;
    int32_t count = int32_t(s.report_lines.size());
    if (s.selection_anchor >= 0 && s.selection_end >= 0) {
        r.lo = std::min(s.selection_anchor, s.selection_end);
        r.hi = std::max(s.selection_anchor, s.selection_end);
    } else {
        r.lo = 0;
        r.hi = count - 1;
    }
    r.ok = count > 0 && r.lo <= r.hi;
    return r;
}

std::u16string report_copy_text(const AppState& s, CopyRange r) {
    std::u16string text;
    if (!r.ok) return text;
    for (int32_t i = r.lo; i <= r.hi && i < int32_t(s.report_lines.size()); ++i) {
        text += s.report_lines[size_t(i)];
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
    s.selection_end = int32_t(s.report_lines.size()) - 1;
}

LineTone line_tone(std::u16string_view line) {
    struct Marker {
        std::u16string_view text;
        LineTone tone;
    };
    static constexpr Marker kMarkers[] = {
        {u"[OK]", LineTone::Ok},          {u"[WARN", LineTone::Warn},
        {u"Worth attention", LineTone::Warn}, {u"[HIGH RISK]", LineTone::Danger},
        {u"[RED]", LineTone::Danger},      {u"failed", LineTone::Danger},
        {u"Failed", LineTone::Danger},     {u"=====", LineTone::Heading},
    };
    for (const Marker& m : kMarkers)
        if (line.find(m.text) != std::u16string_view::npos) return m.tone;
    return LineTone::Normal;
}
