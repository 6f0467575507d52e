#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/layout.h"
#include "cloud/signature_db.h"
#include "common/text.h"
#include "i18n/strings.h"
#include "report/report_log.h"
#include "target/instances.h"

namespace {

// Deterministic measurer: every code unit is 7 units wide; report text wraps into rows of 14
// units at floor(width / 7) units per row.
float fake_width(std::u16string_view text, TextFormatId) { return 7.0f * float(text.size()); }
float fake_report_height(std::u16string_view text, float width) {
    size_t per_row = size_t(width / 7);
    if (per_row == 0) return -1;
    size_t rows = (text.size() + per_row - 1) / per_row;
    return 14.0f * float(rows);
}
bool g_network = true;
bool fake_network() { return g_network; }

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        load_language_tables();
        set_current_language(kEnglish);
        app_state() = AppState{};
        clear_report_lines();
        signature_status_text().clear();
        layout() = Layout{};
        instance_list().clear();
        selected_instance_index() = -1;
        g_network = true;
        layout_hooks() = LayoutHooks{fake_width, fake_report_height, fake_network};
        resize(1024, 841);   // the client area of a 1040 x 880 window, roughly
    }
    void TearDown() override { layout_hooks() = LayoutHooks{}; }

    static void resize(float w, float h) {
        app_state().client_width = w;
        app_state().client_height = h;
    }
    static const Region* find(uint32_t kind, uint32_t id) {
        for (const Region& r : layout().regions)
            if (r.kind == kind && r.id == id) return &r;
        return nullptr;
    }
    static const Card* card(std::string_view key) {
        for (const Card& c : layout().cards)
            if (c.title == tr(key)) return &c;
        return nullptr;
    }
    static void fill(int n, std::u16string_view text = u"short line") {
        for (int i = 0; i < n; ++i) append_report_line(std::u16string(text));
    }
};

TEST_F(LayoutTest, TabsAreMeasuredAndLaidOutLeftToRight) {
    app_state().current_tab = Tab::Cloud;
    build_layout();
    float x = 20;
    const char* keys[] = {"tab_diag", "tab_fix", "tab_cloud", "tab_about"};
    for (uint32_t i = 0; i < 4; ++i) {
        const Region* t = find(kRegionTab, 300 + i);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->label, tr(keys[i]));
        EXPECT_FLOAT_EQ(t->x, x);
        EXPECT_FLOAT_EQ(t->y, 72);
        EXPECT_FLOAT_EQ(t->h, 38);
        EXPECT_FLOAT_EQ(t->w, 7.0f * float(t->label.size()) + 34);
        EXPECT_EQ(t->selected, i == 2);
        x += t->w + 6;
    }
}

TEST_F(LayoutTest, DiagnosePageFollowsTheInstanceCount) {
    struct Case {
        int instances;
        float card_h;
        float diagnose_y;
    };
    const Case cases[] = {{0, 98, 124 + 110}, {1, 98, 124 + 110}, {3, 174, 124 + 186}};
    for (const Case& c : cases) {
        instance_list().clear();
        for (int i = 0; i < c.instances; ++i)
            instance_list().push_back(CdrInstance{uint32_t(5120 + i), 0, nullptr, u"", i == 1 ? u"24.5.0.686" : u""});
        selected_instance_index() = c.instances > 1 ? 1 : -1;
        build_layout();
        const Card* inst = card("card_cdr_instance");
        ASSERT_NE(inst, nullptr);
        EXPECT_FLOAT_EQ(inst->h, c.card_h) << c.instances;
        const Card* diag = card("card_diagnose");
        ASSERT_NE(diag, nullptr);
        EXPECT_FLOAT_EQ(diag->y, c.diagnose_y) << c.instances;
        const Region* capture = find(kRegionPrimaryButton, 502);
        ASSERT_NE(capture, nullptr);
        EXPECT_FLOAT_EQ(capture->y, c.diagnose_y + 48);
        EXPECT_FLOAT_EQ(capture->h, 56);

        const Region* none = nullptr;
        for (const Region& r : layout().regions)
            if (r.label == u"No running CorelDRAW detected") none = &r;
        if (c.instances == 0) {
            ASSERT_NE(none, nullptr);
            EXPECT_EQ(none->kind, kRegionNote);
            EXPECT_FLOAT_EQ(none->x, 38);
            EXPECT_FLOAT_EQ(none->y, 174);
        } else {
            EXPECT_EQ(none, nullptr);
        }
        for (int i = 0; i < c.instances; ++i) {
            const Region* row = find(kRegionInstanceRow, 4000 + uint32_t(i));
            ASSERT_NE(row, nullptr);
            EXPECT_FLOAT_EQ(row->y, 124 + 46 + 38.0f * float(i));
            EXPECT_FLOAT_EQ(row->h, 34);
            EXPECT_EQ(row->selected, i == selected_instance_index());
        }
        EXPECT_EQ(find(kRegionInstanceRow, 4000 + uint32_t(c.instances)), nullptr);
    }
    EXPECT_EQ(find(kRegionInstanceRow, 4000)->label, u"PID 5120    v(unknown)");
    EXPECT_EQ(find(kRegionInstanceRow, 4001)->label, u"PID 5121    v24.5.0.686");
}

TEST_F(LayoutTest, TooSmallClientGivesNothingAndKeepsReportRectangles) {
    build_layout();
    const Rect area = layout().report_area;
    EXPECT_FLOAT_EQ(area.y, 841 - 172);
    for (auto [w, h] : {std::pair{99.0f, 841.0f}, {1024.0f, 99.0f}, {0.0f, 0.0f}}) {
        resize(w, h);
        build_layout();
        EXPECT_TRUE(layout().regions.empty());
        EXPECT_TRUE(layout().cards.empty());
        EXPECT_EQ(hit_test(50, 90), nullptr);
        EXPECT_FLOAT_EQ(layout().report_area.y, area.y);
        EXPECT_FLOAT_EQ(layout().report_area.w, area.w);
    }
    resize(100, 100);   // the boundary itself lays out
    build_layout();
    EXPECT_FALSE(layout().regions.empty());
}

TEST_F(LayoutTest, OutOfRangeTabFallsBackToDiagnose) {
    for (int32_t tab : {-1, 4, 99}) {
        app_state().current_tab = Tab(tab);
        build_layout();
        EXPECT_EQ(app_state().current_tab, Tab::Diagnose);
        EXPECT_NE(find(kRegionPrimaryButton, 502), nullptr);
        EXPECT_TRUE(find(kRegionTab, 300)->selected);
    }
}

TEST_F(LayoutTest, LanguageChipsWrapAndPushTheSafetyCardDown) {
    app_state().current_tab = Tab::About;
    set_current_language(6);
    auto chip_rows = [&] {
        std::vector<float> ys;
        for (const Region& r : layout().regions)
            if (r.kind == kRegionLanguageChip && (ys.empty() || ys.back() != r.y)) ys.push_back(r.y);
        return ys;
    };
    resize(3000, 841);   // wide: one row
    build_layout();
    const float a3 = 124 + 214;
    EXPECT_EQ(chip_rows(), std::vector<float>{a3 + 44});
    EXPECT_FLOAT_EQ(card("lbl_language")->h, 38 + 56);
    EXPECT_FLOAT_EQ(card("card_safety")->y, a3 + 38 + 68);

    resize(300, 841);   // narrow: several rows 38 apart
    build_layout();
    std::vector<float> ys = chip_rows();
    ASSERT_GE(ys.size(), 3u);
    for (size_t i = 0; i < ys.size(); ++i) EXPECT_FLOAT_EQ(ys[i], a3 + 44 + 38.0f * float(i));
    const float rows = float(ys.size());
    EXPECT_FLOAT_EQ(card("lbl_language")->h, rows * 38 + 56);
    const float a4 = a3 + rows * 38 + 68;
    EXPECT_FLOAT_EQ(card("card_safety")->y, a4);
    int safety = 0;
    for (const Region& r : layout().regions) {
        if (r.kind == kRegionNote) {
            EXPECT_FLOAT_EQ(r.y, a4 + 44 + 22.0f * float(safety++));
        }
    }
    EXPECT_EQ(safety, 4);

    // Chips stay inside the card's inner width (one chip alone on a row may be wider), follow
    // list order, and mark the current language.
    const float start = 36, limit = start + (300 - 40) - 32;
    int count = 0;
    float prev_right = 0, prev_y = 0;
    for (const Region& r : layout().regions) {
        if (r.kind != kRegionLanguageChip) continue;
        EXPECT_EQ(r.id, 4100u + uint32_t(count));
        EXPECT_EQ(r.label, language_list()[size_t(count)].name);
        EXPECT_FLOAT_EQ(r.w, 7.0f * float(r.label.size()) + 26);
        EXPECT_EQ(r.selected, count == 6);
        if (r.y == prev_y) {
            EXPECT_FLOAT_EQ(r.x, prev_right + 8);
        } else {
            EXPECT_FLOAT_EQ(r.x, start);
        }
        EXPECT_TRUE(r.x + r.w <= limit || r.x == start);
        prev_right = r.x + r.w;
        prev_y = r.y;
        ++count;
    }
    EXPECT_EQ(count, 14);
}

TEST_F(LayoutTest, StripLeadingEmoji) {
    struct Case {
        std::u16string in, out;
    };
    const Case cases[] = {
        {u"\U0001F50D Capture", u"Capture"},          // surrogate pair + space
        {u"\U0001F50D\U0001F680  Go", u"Go"},         // two pictographs
        {u"\u2713 Done", u"\u2713 Done"},             // a single unit is kept
        {u"\U0001F6E0\uFE0F Fix", u"Fix"},            // variation selector after the pair
        {u"\u200D\uFE0F x", u"x"},
        {u"\U0000E000x", u"\U0000E000x"},
        {u"\U00010348 Gothic", u"\U00010348 Gothic"},  // a pair below U+1F000 stays
        {u"   ", u""},
        {u"", u""},
        {std::u16string(1, char16_t(0xD83D)), std::u16string(1, char16_t(0xD83D))},   // lone high surrogate
    };
    for (const Case& c : cases) EXPECT_EQ(strip_leading_emoji(c.in), c.out);
}

TEST_F(LayoutTest, CloudPageFollowsTheSwitchAndTheSignatureStatus) {
    app_state().current_tab = Tab::Cloud;
    build_layout();
    EXPECT_EQ(find(kRegionSecondaryButton, 511)->label, tr("net_on"));
    g_network = false;
    build_layout();
    EXPECT_EQ(find(kRegionSecondaryButton, 511)->label, tr("net_off"));
    layout_hooks().network_enabled = nullptr;   // no switch wired: on
    build_layout();
    EXPECT_EQ(find(kRegionSecondaryButton, 511)->label, tr("net_on"));

    const Region* status = find(kRegionNote, 0);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->label, tr("cloud_loading"));
    signature_status_text() = u"（v3, 12 rules）";
    build_layout();
    EXPECT_EQ(find(kRegionNote, 0)->label, u"（v3, 12 rules）");
    EXPECT_FLOAT_EQ(find(kRegionPrimaryButton, 510)->h, 42);
}

// The mouse does not move while a click switches the page: the hover is that of the new page.
TEST_F(LayoutTest, HoverFollowsTheNewLayoutUnderAStillMouse) {
    build_layout();
    EXPECT_EQ(app_state().hover_id, -1);   // no mouse over the window
    const Region* tab = find(kRegionTab, 301);
    ASSERT_NE(tab, nullptr);
    AppState& s = app_state();
    s.mouse_inside = true;
    s.mouse_x = tab->x + 2;
    s.mouse_y = tab->y + 2;
    build_layout();
    EXPECT_EQ(s.hover_id, 301);

    // A spot on the Diagnose page's first button, then the Fix page, where another lies there.
    const Region* capture = nullptr;
    for (const Region& r : layout().regions)
        if (r.kind == kRegionPrimaryButton) {
            capture = &r;
            break;
        }
    ASSERT_NE(capture, nullptr);
    const uint32_t diagnose_id = capture->id;
    s.mouse_x = capture->x + 1;
    s.mouse_y = capture->y + 1;
    build_layout();
    EXPECT_EQ(s.hover_id, int32_t(diagnose_id));
    s.current_tab = Tab::Fix;
    build_layout();
    const Region* now = hit_test(s.mouse_x, s.mouse_y);
    EXPECT_EQ(s.hover_id, now ? int32_t(now->id) : -1);
    EXPECT_NE(s.hover_id, int32_t(diagnose_id));

    s.mouse_inside = false;   // the mouse left the window
    build_layout();
    EXPECT_EQ(s.hover_id, -1);
}

TEST_F(LayoutTest, LaterRegionWinsWhereTheyOverlap) {
    resize(1024, 330);   // so low that the Clear button reaches into the Dashboard button
    build_layout();
    const Region* clear = find(kRegionSecondaryButton, 981);
    const Region* dash = find(kRegionSecondaryButton, 503);
    ASSERT_TRUE(clear && dash);
    const float x = 1024 - 100, y = 140;
    ASSERT_TRUE(rect_contains({clear->x, clear->y, clear->w, clear->h}, x, y));
    ASSERT_TRUE(rect_contains({dash->x, dash->y, dash->w, dash->h}, x, y));
    EXPECT_EQ(hit_test(x, y)->id, 503u);
    // Edges are included; plain texts are never hit.
    EXPECT_EQ(hit_test(dash->x, dash->y)->id, 503u);
    EXPECT_EQ(hit_test(dash->x + dash->w, dash->y + dash->h)->id, 503u);
    EXPECT_EQ(hit_test(dash->x - 0.01f, dash->y + dash->h), nullptr);   // the gap to Refresh, below Copy
    resize(1024, 841);
    build_layout();
    EXPECT_EQ(hit_test(50, 124 + 60), nullptr);   // the no-instance note
}

TEST_F(LayoutTest, FixPageColumns) {
    app_state().current_tab = Tab::Fix;
    build_layout();
    const float pw = 1024 - 40, cw = (pw - 12) * 0.5f, bw = (cw - 36) * 0.5f;
    const Region* clean = find(kRegionSecondaryButton, 505);
    const Region* restore = find(kRegionSecondaryButton, 506);
    const Region* printer = find(kRegionSecondaryButton, 504);
    ASSERT_TRUE(clean && restore && printer);
    EXPECT_FLOAT_EQ(clean->w, bw);
    EXPECT_FLOAT_EQ(restore->x, 20 + 14 + bw + 8);
    EXPECT_FLOAT_EQ(printer->x, 20 + cw + 12 + 14);
    EXPECT_FLOAT_EQ(card("card_cleanup")->y, 124 + 328);
    EXPECT_FLOAT_EQ(find(kRegionPrimaryButton, 508)->h, 58);
}

TEST_F(LayoutTest, ReportViewportAnchorsAtTheNewestLines) {
    build_layout();   // area 120 high: 106 units of space, six 17-unit lines
    struct Case {
        int lines;
        int32_t scroll;
        int32_t first;
    };
    const Case cases[] = {
        {0, 0, 0}, {1, 0, 0}, {7, 0, 0},   // lines 1..6 fit: line 0 is never measured
        {8, 0, 2}, {20, 0, 14}, {20, 3, 11}, {20, 14, 0}, {20, 100, 0},
    };
    for (const Case& c : cases) {
        clear_report_lines();
        fill(c.lines);
        app_state().report_scroll = c.scroll;
        EXPECT_EQ(first_visible_line(), c.first) << c.lines << " lines, scroll " << c.scroll;
        std::vector<ReportSlot> slots = visible_report_slots();
        if (c.lines == 0) {
            EXPECT_TRUE(slots.empty());
            continue;
        }
        ASSERT_FALSE(slots.empty());
        EXPECT_EQ(slots.front().line, c.first);
        EXPECT_FLOAT_EQ(slots.front().top, layout().report_area.y + 8);
        EXPECT_LE(slots.back().bottom, layout().report_area.y + 120 - 6);
    }
    // Without a measurer every line is 17 units.
    layout_hooks().report_text_height = nullptr;
    EXPECT_FLOAT_EQ(line_height(u"anything at all", 10), 17);
}

TEST_F(LayoutTest, WrappedLinesAreTallerAndTheNewestIsAlwaysShown) {
    build_layout();
    const float width = layout().report_area.w - 24;   // 960: 137 units per row
    EXPECT_FLOAT_EQ(line_height(u"", width), 17);
    EXPECT_FLOAT_EQ(line_height(std::u16string(137, u'x'), width), 17);
    EXPECT_FLOAT_EQ(line_height(std::u16string(138, u'x'), width), 31);
    EXPECT_FLOAT_EQ(line_height(u"x", 3), 17);   // a failed layout falls back

    fill(5);
    append_report_line(std::u16string(137 * 12, u'y'));   // 12 rows: 171 units, taller than the area
    EXPECT_EQ(first_visible_line(), 5);
    std::vector<ReportSlot> slots = visible_report_slots();
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].line, 5);
    EXPECT_FLOAT_EQ(slots[0].top, layout().report_area.y + 8);
    EXPECT_GT(slots[0].bottom, layout().report_area.y + layout().report_area.h);

    app_state().report_scroll = 1;   // scrolled back: line 4 first, the long one does not fit below
    slots = visible_report_slots();
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].line, 4);
}

TEST_F(LayoutTest, LineAtY) {
    build_layout();
    fill(20);   // lines 14..19 visible
    const Rect a = layout().report_area;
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

TEST_F(LayoutTest, SelectionAndStatusTone) {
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

    EXPECT_TRUE(status_is_warning(u"[Printer] switched"));
    EXPECT_TRUE(status_is_warning(u"\u26A0 offline"));
    EXPECT_FALSE(status_is_warning(u"Report copied (3 lines)"));
    EXPECT_FALSE(status_is_warning(u""));
}

TEST_F(LayoutTest, MeasureFallbacks) {
    EXPECT_FLOAT_EQ(measure_text_width(u"", TextFormatId::Tab), 0);
    EXPECT_FLOAT_EQ(measure_text_width(u"abc", TextFormatId::Tab), 21);
    layout_hooks().text_width = [](std::u16string_view, TextFormatId) { return -1.0f; };
    EXPECT_FLOAT_EQ(measure_text_width(u"abc", TextFormatId::Tab), 60);
    layout_hooks().text_width = nullptr;
    EXPECT_FLOAT_EQ(measure_text_width(u"abc", TextFormatId::Tab), 0);
    build_layout();
    EXPECT_FLOAT_EQ(find(kRegionTab, 301)->w, 34);   // unmeasured tabs are still clickable
    EXPECT_FLOAT_EQ(find(kRegionTab, 301)->x, 20 + 34 + 6);
}

}  // namespace
