// The window procedure's report handling on a real window with many lines: the wheel, click and
// drag selection, minimising, and DirectWrite measuring through the layout's hooks.
#include <windows.h>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/layout.h"
#include "app/render_win32.h"
#include "app/report_view.h"
#include "app/window_win32.h"
#include "common/text.h"
#include "i18n/strings.h"
#include "report/report_log.h"

namespace {

// Everything but WM_CREATE goes to Tovrin's window procedure; the start-up work of the real
// WM_CREATE (signatures, background update, instances) has no place in this test.
LRESULT CALLBACK test_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CREATE) {
        AppState& s = app_state();
        s.main_window = w;
        s.dpi = 96;
        s.dpi_f = 96;
        create_device_independent_resources();
        create_device_resources(w);
        return 0;
    }
    return main_window_proc(w, msg, wp, lp);
}

class WindowTest : public ::testing::Test {
protected:
    HWND window = nullptr;

    void SetUp() override {
        load_language_tables();
        set_current_language(kEnglish);
        app_state() = AppState{};
        clear_report_lines();
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = test_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TovrinWindowTest";
        RegisterClassExW(&wc);
        window = CreateWindowExW(0, L"TovrinWindowTest", L"window test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                 1040, 880, nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(window, nullptr);
        paint();
    }
    void TearDown() override {
        DestroyWindow(window);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {}
    }
    void paint() {
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
    }
    LPARAM client_point(float x, float y) { return MAKELPARAM(int(x), int(y)); }
    LPARAM screen_point(float x, float y) {
        POINT p{int(x), int(y)};
        ClientToScreen(window, &p);
        return MAKELPARAM(p.x, p.y);
    }
    void fill(int n) {
        for (int i = 0; i < n; ++i) append_report_line(u"[Test] line " + u16_decimal(i));
    }
};

TEST_F(WindowTest, DirectWriteMeasuresThroughTheHooks) {
    EXPECT_GT(measure_text_width(u"Diagnose", TextFormatId::Tab), 20);
    EXPECT_GT(measure_text_width(u"简体中文", TextFormatId::Chip), 20);
    std::u16string long_line;
    for (int i = 0; i < 60; ++i) long_line += u"wrapping ";
    EXPECT_FLOAT_EQ(line_height(u"", 300), 17);
    const float one = line_height(u"short", 300), many = line_height(long_line, 300);
    EXPECT_GE(one, 17);
    EXPECT_GT(many, 3 * one);   // wraps into several rows
    const Region* tab = nullptr;
    for (const Region& r : layout().regions)
        if (r.id == tab_region(Tab::Fix)) tab = &r;
    ASSERT_NE(tab, nullptr);
    EXPECT_FLOAT_EQ(tab->w, measure_text_width(u"Fix", TextFormatId::Tab) + 34);
}

TEST_F(WindowTest, WheelScrollsBackAndStopsAtBothEnds) {
    fill(60);
    paint();
    const int32_t newest_first = first_visible_line();
    EXPECT_GT(newest_first, 30);
    const Rect a = layout().report_area;
    auto wheel = [&](int delta, float x, float y) {
        SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(short(delta))), screen_point(x, y));
        paint();
    };
    wheel(120, a.x + 50, a.y + 30);
    EXPECT_EQ(first_visible_line(), newest_first - 1);
    wheel(360, a.x + 50, a.y + 30);
    EXPECT_EQ(first_visible_line(), newest_first - 4);
    wheel(120, a.x + 50, a.y - 20);   // outside the area: nothing
    EXPECT_EQ(first_visible_line(), newest_first - 4);
    wheel(60, a.x + 50, a.y + 30);   // half a notch moves nothing, two halves one line
    EXPECT_EQ(first_visible_line(), newest_first - 4);
    wheel(60, a.x + 50, a.y + 30);
    EXPECT_EQ(first_visible_line(), newest_first - 5);
    wheel(-1200 * 10, a.x + 50, a.y + 30);   // toward the user: never past the newest lines
    EXPECT_EQ(first_visible_line(), newest_first);
    wheel(120 * 100, a.x + 50, a.y + 30);   // far back: stops at the oldest line...
    EXPECT_EQ(first_visible_line(), 0);
    wheel(-120, a.x + 50, a.y + 30);   // ...and the first notch back counts
    EXPECT_EQ(first_visible_line(), 1);
    append_report_line(u"new");   // a view scrolled back stays on its text
    paint();
    EXPECT_EQ(first_visible_line(), 1);
}

TEST_F(WindowTest, TheScrollbarThumbDragsTheView) {
    fill(200);
    paint();
    ReportScrollbar bar = report_scrollbar();
    ASSERT_TRUE(bar.shown);
    const float x = bar.thumb.x + bar.thumb.w / 2;
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, client_point(x, bar.thumb.y + 3));
    EXPECT_TRUE(app_state().dragging_thumb);
    SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, client_point(x, bar.track.y - 40));   // above the track
    EXPECT_EQ(first_visible_line(), 0);
    SendMessageW(window, WM_LBUTTONUP, 0, client_point(x, bar.track.y));
    EXPECT_FALSE(app_state().dragging_thumb);
    EXPECT_EQ(first_visible_line(), 0);
    EXPECT_EQ(app_state().selection_anchor, -1);   // the scrollbar selects nothing
    // A press below the thumb pages toward the newest lines.
    paint();
    bar = report_scrollbar();
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, client_point(x, bar.thumb.bottom() + 10));
    EXPECT_GT(first_visible_line(), 5);
    SendMessageW(window, WM_KEYDOWN, VK_NEXT, 0);   // Page Down, and Ctrl+End is tested by hand
    EXPECT_GT(first_visible_line(), 10);
}

TEST_F(WindowTest, ClickAndDragSelectLines) {
    fill(40);
    paint();
    std::vector<ReportSlot> slots = visible_report_slots();
    ASSERT_GE(slots.size(), 3u);
    const Rect a = layout().report_area;
    const float x = a.x + 200;
    const ReportSlot first = slots.front(), last = slots.back();

    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, client_point(x, a.y + 2));   // the gap above the first line
    EXPECT_EQ(app_state().selection_anchor, first.line);
    SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, client_point(x + 300, (last.top + last.bottom) / 2));
    EXPECT_EQ(app_state().selection_anchor, first.line);
    EXPECT_EQ(app_state().selection_end, last.line);
    SendMessageW(window, WM_MOUSEMOVE, 0, client_point(x, (first.top + first.bottom) / 2));   // button up: no change
    EXPECT_EQ(app_state().selection_end, last.line);
    paint();
    SelectionRange r = report_selection();
    EXPECT_EQ(r.lo, first.line);
    EXPECT_EQ(r.hi, last.line);

    // Upward drag from the last line.
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, client_point(x, (last.top + last.bottom) / 2));
    SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, client_point(x, (slots[1].top + slots[1].bottom) / 2));
    EXPECT_EQ(app_state().selection_anchor, last.line);
    EXPECT_EQ(app_state().selection_end, slots[1].line);

    // Below the newest line (the view ends there): the selection is cleared.
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, client_point(x, a.y + a.h));
    EXPECT_EQ(app_state().selection_anchor, -1);
    EXPECT_EQ(report_selection().lo, -1);
}

TEST_F(WindowTest, MinimisedWindowHasNoRegionsUntilRestored) {
    fill(3);
    paint();
    EXPECT_FALSE(layout().regions.empty());
    ShowWindow(window, SW_MINIMIZE);
    SendMessageW(window, WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
    paint();
    render_window();
    EXPECT_TRUE(layout().regions.empty());
    EXPECT_TRUE(layout().cards.empty());
    ShowWindow(window, SW_RESTORE);
    RECT c{};
    GetClientRect(window, &c);
    SendMessageW(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
    render_window();
    EXPECT_FALSE(layout().regions.empty());
}

TEST_F(WindowTest, PaintsManyWrappingLinesAndSurvivesLosingTheDevice) {
    for (int i = 0; i < 2000; ++i)
        append_report_line(i % 3 ? u"[OK] short" : u"[WARN] a long line of many words, " + std::u16string(200, u'w'));
    paint();
    std::vector<ReportSlot> slots = visible_report_slots();
    ASSERT_FALSE(slots.empty());
    EXPECT_EQ(slots.back().line, 1999);
    // Released resources make the paint silent; re-created ones draw again.
    release_device_resources();
    render_window();
    create_device_resources(window);
    render_window();
    EXPECT_FALSE(layout().regions.empty());
}

}  // namespace
