#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/app_state.h"
#include "app/layout.h"
#include "app/report_view.h"
#include "common/text.h"
#include "i18n/strings.h"
#include "report/report_log.h"

namespace {

// Every code unit 7 wide, every line 14 high: a short report line is 17 units tall.
float fake_width(std::u16string_view text, TextFormatId) { return 7.0f * float(text.size()); }
float fake_height(std::u16string_view text, TextFormatId format, float width) {
    if (!format_wraps(format)) return 14;
    if (width < 7) return -1;
    const size_t per_row = size_t(width / 7);
    return 14.0f * float(std::max<size_t>(1, (text.size() + per_row - 1) / per_row));
}

// A text area of 120 units: 106 of them for lines, six short lines.
constexpr Rect kArea{20, 500, 984, 120};

class ReportViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        load_language_tables();
        set_current_language(kEnglish);
        app_state() = AppState{};
        clear_report_lines();
        layout() = Layout{};
        layout_hooks() = LayoutHooks{fake_width, fake_height, nullptr};
        layout().report_area = kArea;
    }
    void TearDown() override { layout_hooks() = LayoutHooks{}; }

    static void fill(int n, std::u16string_view prefix = u"line ") {
        for (int i = 0; i < n; ++i) append_report_line(std::u16string(prefix) + u16_decimal(i));
    }
    static std::u16string first_text() { return report_lines()[size_t(first_visible_line())].text; }
};

}  // namespace

TEST_F(ReportViewTest, FollowsTheNewestLinesThatFit) {
    struct Case {
        int lines;
        int32_t first;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {6, 0}, {7, 1}, {8, 2}, {20, 14}};
    for (const Case& c : cases) {
        clear_report_lines();
        fill(c.lines);
        EXPECT_EQ(first_visible_line(), c.first) << c.lines << " lines";
        EXPECT_EQ(newest_first_line(), c.first);
        std::vector<ReportSlot> slots = visible_report_slots();
        if (c.lines == 0) {
            EXPECT_TRUE(slots.empty());
            continue;
        }
        ASSERT_FALSE(slots.empty());
        EXPECT_EQ(slots.front().line, c.first);
        EXPECT_EQ(slots.back().line, c.lines - 1);   // the newest line is always in view
        EXPECT_FLOAT_EQ(slots.front().top, kArea.y + 8);
        EXPECT_LE(slots.back().bottom, kArea.bottom() - 6);
    }
}

TEST_F(ReportViewTest, WrappedLinesAreTallerAndTheNewestIsAlwaysShown) {
    const float width = report_line_width();   // 984 - 30: 136 units a row
    EXPECT_FLOAT_EQ(width, 954);
    EXPECT_FLOAT_EQ(line_height(u"", width), 17);
    EXPECT_FLOAT_EQ(line_height(std::u16string(136, u'x'), width), 17);
    EXPECT_FLOAT_EQ(line_height(std::u16string(137, u'x'), width), 31);
    EXPECT_FLOAT_EQ(line_height(u"x", 3), 17);   // a failed layout falls back

    fill(5);
    append_report_line(std::u16string(136 * 12, u'y'));   // 12 rows: 171 units, taller than the area
    EXPECT_EQ(first_visible_line(), 5);
    std::vector<ReportSlot> slots = visible_report_slots();
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].line, 5);
    EXPECT_GT(slots[0].bottom, kArea.bottom());

    scroll_report(1);   // scrolled back: line 4 first, the long one does not fit below it
    slots = visible_report_slots();
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].line, 4);
}

TEST_F(ReportViewTest, TheWheelStopsAtBothEndsAndForgetsTurnsPastThem) {
    fill(20);   // 0..19; following: 14..19
    scroll_report(1);
    EXPECT_EQ(first_visible_line(), 13);
    scroll_report(3);
    EXPECT_EQ(first_visible_line(), 10);
    scroll_report(20);   // far past the oldest line
    EXPECT_EQ(first_visible_line(), 0);
    scroll_report(-1);   // one notch back moves at once
    EXPECT_EQ(first_visible_line(), 1);
    scroll_report(-100);   // toward the newest: never past them, and following them again
    EXPECT_EQ(first_visible_line(), 14);
    EXPECT_EQ(app_state().report_top_line, -1);
    scroll_report(-5);
    scroll_report(1);
    EXPECT_EQ(first_visible_line(), 13);
}

TEST_F(ReportViewTest, AViewScrolledBackStaysOnItsTextWhileLinesArriveAndGo) {
    fill(20);
    scroll_report(10);
    ASSERT_EQ(first_text(), u"line 4");
    fill(5, u"new ");
    EXPECT_EQ(first_text(), u"line 4");

    // At the log's cap the oldest lines go; the view keeps its line.
    clear_report_lines();
    app_state().report_top_line = -1;
    fill(int(kMaxReportLines));
    scroll_report(100);
    const std::u16string held = first_text();
    fill(30, u"more ");
    EXPECT_EQ(report_lines().size(), kMaxReportLines);
    EXPECT_EQ(first_text(), held);
    // A view following the newest lines follows them.
    follow_newest_report_lines();
    fill(3, u"last ");
    EXPECT_EQ(report_lines().back().text, u"last 2");
    EXPECT_EQ(visible_report_slots().back().line, int32_t(kMaxReportLines) - 1);
    // A view whose line was dropped shows the oldest line.
    scroll_report(int32_t(kMaxReportLines));
    ASSERT_EQ(first_visible_line(), 0);
    fill(5, u"later ");
    EXPECT_EQ(first_visible_line(), 0);
    EXPECT_NE(app_state().report_top_line, -1);
    // Clearing the report starts a following view.
    clear_report();
    fill(10);
    EXPECT_EQ(app_state().report_top_line, -1);
    EXPECT_EQ(first_visible_line(), newest_first_line());
}

TEST_F(ReportViewTest, ARevealedLineIsBroughtToTheTop) {
    fill(30);
    ReportLine heading{u"===== Diagnosis =====", LineTone::Heading, true};
    store_report_line(heading);
    const int32_t at = int32_t(report_lines().size()) - 1;
    // Alone at the bottom it is as high as the view can take it: the newest lines.
    EXPECT_EQ(first_visible_line(), newest_first_line());
    // The rest of its block follows: the heading stays at the top.
    fill(12, u"block ");
    EXPECT_EQ(first_visible_line(), at);
    EXPECT_EQ(visible_report_slots().front().line, at);
    EXPECT_TRUE(app_state().report_top_line >= 0);
    // The wheel toward the newest lines leaves it.
    scroll_report(-100);
    EXPECT_EQ(app_state().report_top_line, -1);
}

TEST_F(ReportViewTest, LineAtY) {
    fill(20);   // lines 14..19 in view
    const Rect a = kArea;
    struct Case {
        float y;
        int32_t line;
    };
    const Case cases[] = {
        {a.y - 0.5f, -1},          // above the area
        {a.y, 14},                 // the 8-unit gap selects the first visible line
        {a.y + 7.9f, 14},
        {a.y + 8 + 16.9f, 14},
        {a.y + 8 + 17, 15},        // the band ends where the next begins
        {a.y + 8 + 17 * 5 + 1, 19},
        {a.y + a.h, -1},           // below the newest line
        {a.y + a.h + 1, -1},       // below the area
    };
    for (const Case& c : cases) EXPECT_EQ(line_at_y(c.y), c.line) << c.y - a.y;
    clear_report_lines();
    EXPECT_EQ(line_at_y(a.y + 10), -1);
    layout().report_area.w = 9;
    fill(3);
    EXPECT_EQ(line_at_y(a.y + 10), -1);
}

TEST_F(ReportViewTest, TheThumbShowsWhereTheViewIsAndHowMuchOfTheLog) {
    fill(6);   // everything in view: no scrollbar
    EXPECT_FALSE(report_scrollbar().shown);
    EXPECT_EQ(scrollbar_part_at(kArea.right() - 8, kArea.y + 20), ScrollbarPart::None);

    clear_report_lines();
    fill(60);   // 6 of 60 in view
    ReportScrollbar bar = report_scrollbar();
    ASSERT_TRUE(bar.shown);
    EXPECT_TRUE(rect_contains(kArea, bar.track.x, bar.track.y));
    EXPECT_TRUE(rect_contains(kArea, bar.track.right(), bar.track.bottom()));
    EXPECT_GE(bar.track.x, kArea.right() - kReportTextRight);   // beside the text, never over it
    EXPECT_FLOAT_EQ(bar.thumb.h, std::max(24.0f, bar.track.h * 6 / 60));
    EXPECT_FLOAT_EQ(bar.thumb.bottom(), bar.track.bottom());   // at the newest lines: at the bottom

    scroll_report(100);
    bar = report_scrollbar();
    EXPECT_FLOAT_EQ(bar.thumb.y, bar.track.y);   // at the oldest: at the top
    scroll_report(-27);   // halfway: first line 27 of 0..54
    bar = report_scrollbar();
    EXPECT_NEAR(bar.thumb.y - bar.track.y, (bar.track.h - bar.thumb.h) * 27 / 54, 0.01);

    // Dragging: the thumb's top maps back to the line it stands for.
    const float x = bar.thumb.x + 1;
    ASSERT_EQ(scrollbar_part_at(x, bar.thumb.y + 2), ScrollbarPart::Thumb);
    ASSERT_TRUE(take_report_thumb(x, bar.thumb.y + 2));
    drag_report_thumb(bar.track.y + 2);   // to the top
    EXPECT_EQ(first_visible_line(), 0);
    drag_report_thumb(bar.track.bottom());   // past the bottom: the newest lines, followed
    EXPECT_EQ(first_visible_line(), newest_first_line());
    EXPECT_EQ(app_state().report_top_line, -1);
    release_report_thumb();
    EXPECT_FALSE(app_state().dragging_thumb);
    drag_report_thumb(bar.track.y);   // let go: nothing moves
    EXPECT_EQ(first_visible_line(), newest_first_line());
    EXPECT_FALSE(take_report_thumb(kArea.x + 50, kArea.y + 50));

    // A press on the track above the thumb pages back by a view less one line.
    bar = report_scrollbar();
    EXPECT_EQ(scrollbar_part_at(x, bar.thumb.y - 5), ScrollbarPart::Above);
    scroll_report_pages(1);
    EXPECT_EQ(first_visible_line(), 54 - 5);
    scroll_report_pages(-1);
    EXPECT_EQ(first_visible_line(), 54);
    EXPECT_EQ(first_line_for_thumb_top(bar.track.y - 100), 0);
}

TEST_F(ReportViewTest, SelectionRange) {
    AppState& s = app_state();
    EXPECT_EQ(report_selection().lo, -1);
    s.selection_anchor = 7;
    s.selection_end = 3;
    SelectionRange r = report_selection();
    EXPECT_EQ(r.lo, 3);
    EXPECT_EQ(r.hi, 7);
    EXPECT_TRUE(is_selected_line(r, 3) && is_selected_line(r, 7) && !is_selected_line(r, 8));
    s.selection_end = -1;   // a click below the last line
    EXPECT_EQ(report_selection().lo, -1);
}
