#include <gtest/gtest.h>

#include "app/app_state.h"
#include "common/text.h"
#include "report/report_log.h"

namespace {

void fill_report(int n) {
    app_state() = AppState{};
    clear_report_lines();
    for (int i = 0; i < n; ++i) append_report_line(u"line " + u16_decimal(i));
}

}  // namespace

TEST(ReportLog, CapDropsOldestAndShiftsSelection) {
    struct Case {
        int anchor, end;
        int want_anchor, want_end;
    };
    const Case cases[] = {
        {0, 3, 0, 2},     // anchor stays at the top
        {0, 0, -1, -1},   // a selection of just line 0 disappears
        {5, 9, 4, 8},     // moves with its text
        {3, 0, -1, -1},   // made upward: its end went negative
        {-1, -1, -1, -1}, // no selection stays none
    };
    for (const Case& c : cases) {
        fill_report(2000);
        AppState& s = app_state();
        s.selection_anchor = c.anchor;
        s.selection_end = c.end;
        append_report_line(u"newest");
        EXPECT_EQ(report_lines().size(), 2000u);
        EXPECT_EQ(report_lines().front().text, u"line 1");
        EXPECT_EQ(report_lines().back().text, u"newest");
        EXPECT_EQ(s.selection_anchor, c.want_anchor) << c.anchor << ".." << c.end;
        EXPECT_EQ(s.selection_end, c.want_end) << c.anchor << ".." << c.end;
    }
}

TEST(ReportLog, ARevealedLineIsPinnedAtTheTopOfTheView) {
    fill_report(10);
    EXPECT_EQ(app_state().report_top_line, -1);
    append_report_line(u"plain");
    EXPECT_EQ(app_state().report_top_line, -1);
    append_report_lines({{u"===== Diagnosis =====", LineTone::Heading, true}, {u"verdict"}});
    // Remembered by its number among all lines ever stored: 10 before, then "plain".
    EXPECT_EQ(app_state().report_top_line, int64_t(dropped_report_lines()) + 11);
    EXPECT_EQ(report_lines()[11].text, u"===== Diagnosis =====");
    clear_report();
    EXPECT_EQ(app_state().report_top_line, -1);
}

TEST(ReportLog, CopyRanges) {
    fill_report(10);
    AppState& s = app_state();
    s.selection_anchor = 7;   // dragged upward
    s.selection_end = 3;
    CopyRange r = report_copy_range(s);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(report_copy_text(r), u"line 3\r\nline 4\r\nline 5\r\nline 6\r\nline 7\r\n");
    EXPECT_EQ(report_copied_status(r), u"Report copied (5 lines)");

    s.selection_anchor = s.selection_end = -1;   // no selection: the whole log
    r = report_copy_range(s);
    EXPECT_EQ(r.lo, 0);
    EXPECT_EQ(r.hi, 9);
    EXPECT_EQ(report_copied_status(r), u"Report copied (10 lines)");

    s.selection_anchor = 2;   // an end of -1 (click below the last line) also means everything
    s.selection_end = -1;
    EXPECT_EQ(report_copy_range(s).hi, 9);
}

TEST(ReportLog, EmptyLogHasNothingToCopy) {
    fill_report(0);
    select_all_report_lines();   // Ctrl+A on an empty log selects nothing
    EXPECT_EQ(app_state().selection_anchor, 0);
    EXPECT_EQ(app_state().selection_end, -1);
    EXPECT_FALSE(report_copy_range(app_state()).ok);

    fill_report(3);
    clear_report();
    EXPECT_TRUE(report_lines().empty());
    EXPECT_EQ(app_state().status_text, u"Report cleared");
    EXPECT_FALSE(report_copy_range(app_state()).ok);
}
