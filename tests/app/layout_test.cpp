/*
 * Drives the window's layout and click code with a fake text measurer, so that expected positions
 * can be worked out by hand as exact numbers. Each fixture test starts from global state that
 * SetUp resets, changes that state (tab, size, language, instances, capture), calls build_layout
 * and then reads the regions and cards out of layout(). build_layout also writes back into the
 * state: it corrects the tab, refreshes the hover and removes a stale busy notice. Measurements
 * are kept between layouts, so a test that changes a text's width must go through set_wide, which
 * drops them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "app/app_state.h"
#include "app/dispatch.h"
#include "app/layout.h"
#include "app/report_view.h"
#include "cloud/signature_db.h"
#include "common/text.h"
#include "diagnosis/last_capture.h"
#include "i18n/strings.h"
#include "report/report_log.h"
#include "target/instances.h"

namespace {

// Deterministic measurer: every code unit is 7 units wide and every line 14 high; a wrapping
// format breaks a text into rows of floor(width / 7) units. A text listed in g_wide measures
// the width given there instead (a long translation).
std::map<std::u16string, float> g_wide;
// Counts calls to the two fake hooks, so a test can tell a kept measurement from a fresh one. It
// is not reset between tests; set it to 0 just before the part to be counted.
int g_measured = 0;

// Gives the unwrapped width that both fakes build on, so an entry in g_wide changes a text's width
// and its number of rows together.
float text_units(std::u16string_view text) {
    auto it = g_wide.find(std::u16string(text));
    return it != g_wide.end() ? it->second : 7.0f * float(text.size());
}
float fake_width(std::u16string_view text, TextFormatId) {
    ++g_measured;
    return text_units(text);
}
// Example: a text of 10 units (70 wide) in a width of 30 gets rows of 28, so ceil(70 / 28) = 3
// rows and a height of 42. An empty text still counts as one row.
float fake_height(std::u16string_view text, TextFormatId format, float width) {
    ++g_measured;
    if (!format_wraps(format)) return 14;
    // Not even one unit fits below 7, and per_row would be 0 and end up as a divisor. The negative
    // result stands for a failed measurement.
    if (width < 7) return -1;
    const float per_row = std::floor(width / 7) * 7;
    return 14.0f * std::max(1.0f, std::ceil(text_units(text) / per_row));
}
// A text that measures as if it were another length (as a long translation would).
void set_wide(const std::u16string& text, float width) {
    // The entry must be written before the kept measurements are dropped; without the drop, a text
    // that was measured earlier would keep its old width in the next layout. The key must equal
    // the text exactly as it is measured.
    g_wide[text] = width;
    drop_text_measurements();
}
bool g_network = true;
bool fake_network() { return g_network; }

// The client area of a 1040 x 880 window, roughly.
constexpr float kW = 1024, kH = 841;

// Fixture around the program's global state. Its lookups return pointers into layout(), which the
// next build_layout may leave dangling, so tests look a region or card up again after each rebuild
// and copy out the numbers they want to compare across one.
class LayoutTest : public ::testing::Test {
protected:
    // Order matters in two places: the language tables are loaded before a language is chosen, and
    // resize comes after app_state() is replaced, because the client size is stored there and
    // would be wiped.
    void SetUp() override {
        load_language_tables();
        set_current_language(kEnglish);
        app_state() = AppState{};
        clear_report_lines();
        signature_status_text().clear();
        layout() = Layout{};
        instance_list().clear();
        selected_instance_index() = -1;
        reset_last_capture();
        g_network = true;
        g_wide.clear();
        layout_hooks() = LayoutHooks{fake_width, fake_height, fake_network};
        resize(kW, kH);
    }
    // Puts empty hooks back so that the fakes do not stay installed for tests outside this
    // fixture.
    void TearDown() override {
        layout_hooks() = LayoutHooks{};
        g_wide.clear();
    }

    static void resize(float w, float h) {
        app_state().client_width = w;
        app_state().client_height = h;
    }
    // Returns the region with this id, or null if the current page has none. Tests use the null
    // result to prove that something is not shown.
    static const Region* find(RegionId id) {
        for (const Region& r : layout().regions)
            if (r.id == id) return &r;
        return nullptr;
    }
    // Finds regions by name, which also reaches plain texts such as notes and titles. The first
    // match in list order wins.
    static const Region* named(std::string_view name) {
        for (const Region& r : layout().regions)
            if (r.name == name) return &r;
        return nullptr;
    }
    // Compares with the title as displayed, so the result depends on the current language. The
    // verdict card takes the verdict's own title after a capture and must then be looked up by
    // that text.
    static const Card* card(std::u16string_view title) {
        for (const Card& c : layout().cards)
            if (c.title == title) return &c;
        return nullptr;
    }
    // A narrow string literal picks this overload and is translated first; a u"" literal picks the
    // one above and is compared as it stands.
    static const Card* card(std::string_view key) { return card(tr(key)); }
    static void fill(int n, std::u16string_view text = u"short line") {
        for (int i = 0; i < n; ++i) append_report_line(std::u16string(text));
    }
    // Appends n instances with process ids from 5120 upwards. Only index 1 has a version, so a
    // list of two or more covers both the known and the unknown label. It does not clear the list
    // first.
    static void add_instances(int n) {
        for (int i = 0; i < n; ++i)
            instance_list().push_back(CdrInstance{uint32_t(5120 + i), 0, nullptr, u"", i == 1 ? u"24.5.0.686" : u""});
    }
    // Clicks the centre of a region by coordinates, so the click passes through hit testing as a
    // real one would. If the region is absent, the test is marked failed and a default outcome is
    // returned instead of following a null pointer.
    static ClickOutcome click(RegionId id) {
        const Region* r = find(id);
        EXPECT_NE(r, nullptr);
        if (!r) return {};
        return click_at(r->x + r->w / 2, r->y + r->h / 2);
    }
    // No region leaves its bounds, no two cards overlap, and no card reaches the report panel.
    static void expect_tidy() {
        // The slack of 0.01 on region edges absorbs float rounding in sums of widths and gaps.
        // Cards are compared exactly, so they may touch but not overlap.
        const Layout& l = layout();
        for (const Region& r : l.regions) {
            EXPECT_GE(r.x, r.bounds.x - 0.01f) << std::string(r.name);
            EXPECT_GE(r.y, r.bounds.y - 0.01f) << std::string(r.name);
            EXPECT_LE(r.right(), r.bounds.right() + 0.01f) << std::string(r.name);
            EXPECT_LE(r.bottom(), r.bounds.bottom() + 0.01f) << std::string(r.name);
        }
        // Joins the report's header and text area into one rectangle, from the top of the header
        // to the bottom of the area.
        const Rect panel{l.report_header.x, l.report_header.y, l.report_header.w,
                         l.report_area.bottom() - l.report_header.y};
        for (size_t i = 0; i < l.cards.size(); ++i) {
            const Rect a = l.cards[i].rect();
            EXPECT_LE(a.bottom(), panel.y) << "card " << i << " reaches the report panel";
            // Starting at i + 1 visits each pair once and keeps a card from being compared with
            // itself.
            for (size_t j = i + 1; j < l.cards.size(); ++j) {
                const Rect b = l.cards[j].rect();
                // Two rectangles are apart if, on at least one axis, one ends at or before the
                // start of the other.
                const bool apart = a.right() <= b.x || b.right() <= a.x || a.bottom() <= b.y || b.bottom() <= a.y;
                EXPECT_TRUE(apart) << "cards " << i << " and " << j << " overlap";
            }
        }
    }
};

}  // namespace

// A tab is its label's width plus 34, and the next starts 6 further on. With a label of 8 units
// the first tab is 56 + 34 = 90 wide, so the second starts at 20 + 90 + 6 = 116. The key order
// must match the numeric order of Tab, where Cloud is 2.
TEST_F(LayoutTest, TabsAreMeasuredAndLaidOutLeftToRight) {
    app_state().current_tab = Tab::Cloud;
    build_layout();
    float x = 20;
    const char* keys[] = {"tab_diag", "tab_fix", "tab_cloud", "tab_about"};
    for (int32_t i = 0; i < 4; ++i) {
        const Region* t = find(tab_region(Tab(i)));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->kind, RegionKind::Tab);
        EXPECT_EQ(t->label, tr(keys[i]));
        EXPECT_FLOAT_EQ(t->x, x);
        EXPECT_FLOAT_EQ(t->y, 72);
        EXPECT_FLOAT_EQ(t->h, 38);
        EXPECT_FLOAT_EQ(t->w, 7.0f * float(t->label.size()) + 34);
        EXPECT_EQ(t->selected, i == 2);
        x += t->w + 6;
    }
}

TEST_F(LayoutTest, HeaderNamesTheProductBesideItsTile) {
    build_layout();
    const Region* name = named("brand_title");
    const Region* subtitle = named("brand_subtitle");
    ASSERT_TRUE(name && subtitle);
    EXPECT_EQ(name->label, u"Tovrin");
    EXPECT_FLOAT_EQ(name->x, 60);
    EXPECT_EQ(name->format, TextFormatId::Brand);
    EXPECT_GE(subtitle->x, name->right());
    EXPECT_FLOAT_EQ(subtitle->right(), kW - 20);   // follows the window's width
    EXPECT_EQ(subtitle->label, tr("brand_subtitle"));
}

// An empty list is as tall as one instance, because the note takes the place of a row. Each
// further row adds 38, so three instances give 98 + 2 * 38 = 174, and the cards below move down by
// the same amount.
TEST_F(LayoutTest, DiagnosePageFollowsTheInstanceCount) {
    struct Case {
        int instances;
        float card_h;
    };
    const Case cases[] = {{0, 98}, {1, 98}, {3, 174}};
    for (const Case& c : cases) {
        // add_instances appends, so the rows of the previous case must go first.
        instance_list().clear();
        add_instances(c.instances);
        selected_instance_index() = c.instances > 1 ? 1 : -1;
        build_layout();
        const Card* inst = card("card_cdr_instance");
        ASSERT_NE(inst, nullptr);
        EXPECT_FLOAT_EQ(inst->h, c.card_h) << c.instances;
        const Card* diag = card("card_diagnose");
        ASSERT_NE(diag, nullptr);
        EXPECT_FLOAT_EQ(diag->y, inst->bottom() + 12) << c.instances;
        const Region* capture = find(command_region(CommandId::Capture));
        ASSERT_NE(capture, nullptr);
        EXPECT_EQ(capture->kind, RegionKind::PrimaryButton);
        EXPECT_FLOAT_EQ(capture->h, 52);
        EXPECT_EQ(capture->format, TextFormatId::LargeButton);
        EXPECT_TRUE(rect_contains(diag->rect(), capture->x, capture->bottom()));

        const Region* none = named("no_instance");
        if (c.instances == 0) {
            ASSERT_NE(none, nullptr);
            EXPECT_EQ(none->label, u"No running CorelDRAW detected");
            EXPECT_EQ(none->ink, Ink::Muted);
            EXPECT_FLOAT_EQ(none->x, 38);
            EXPECT_FLOAT_EQ(none->y, 174);
        } else {
            EXPECT_EQ(none, nullptr);
        }
        for (int i = 0; i < c.instances; ++i) {
            const Region* row = find(instance_region(i));
            ASSERT_NE(row, nullptr);
            // Rows start at 170 and repeat every 38: the third is at 246. At 34 high they leave a
            // gap of 4 between them.
            EXPECT_FLOAT_EQ(row->y, 124 + 46 + 38.0f * float(i));
            EXPECT_FLOAT_EQ(row->h, 34);
            EXPECT_EQ(row->selected, i == selected_instance_index());
        }
        // One index past the end must have no region, which shows that no row was left over or
        // added.
        EXPECT_EQ(find(instance_region(c.instances)), nullptr);
        expect_tidy();
    }
    // Still looks at the layout of the last case, with three instances. Row 0 has an empty version
    // and is shown as unknown.
    EXPECT_EQ(find(instance_region(0))->label, u"PID 5120    v(unknown)");
    EXPECT_EQ(find(instance_region(1))->label, u"PID 5121    v24.5.0.686");
}

// Below 100 in either direction build_layout drops regions and cards but leaves the report's
// rectangles as they were.
TEST_F(LayoutTest, TooSmallClientGivesNothingAndKeepsReportRectangles) {
    build_layout();
    // A copy, not a reference, since it has to outlive the rebuilds below.
    const Rect area = layout().report_area;
    EXPECT_FLOAT_EQ(area.bottom(), kH - 52);
    for (auto [w, h] : {std::pair{99.0f, kH}, {kW, 99.0f}, {0.0f, 0.0f}}) {
        resize(w, h);
        build_layout();
        EXPECT_TRUE(layout().regions.empty());
        EXPECT_TRUE(layout().cards.empty());
        // In the normal layout this point lies in the first tab, which spans 72 to 110 in height
        // and starts at x 20. An empty layout must not answer for it.
        EXPECT_EQ(hit_test(50, 90), nullptr);
        EXPECT_FLOAT_EQ(layout().report_area.y, area.y);
        EXPECT_FLOAT_EQ(layout().report_area.w, area.w);
    }
    resize(100, 100);   // the boundary itself lays out
    build_layout();
    EXPECT_FALSE(layout().regions.empty());
}

// Tabs run from 0 to 3, so 4 is the first value past the end. The corrected tab is written back to
// the state, not only used for drawing, so later code that reads current_tab sees a valid page.
TEST_F(LayoutTest, OutOfRangeTabFallsBackToDiagnose) {
    for (int32_t tab : {-1, 4, 99}) {
        app_state().current_tab = Tab(tab);
        build_layout();
        EXPECT_EQ(app_state().current_tab, Tab::Diagnose);
        EXPECT_NE(find(command_region(CommandId::Capture)), nullptr);
        EXPECT_TRUE(find(tab_region(Tab::Diagnose))->selected);
    }
}

TEST_F(LayoutTest, LanguageChipsWrapAndPushTheSafetyCardDown) {
    app_state().current_tab = Tab::About;
    set_current_language(6);
    // Collects the y of each chip row. It compares with the last entry only, so it relies on the
    // chips of one row standing next to each other in the region list.
    auto chip_rows = [&] {
        std::vector<float> ys;
        for (const Region& r : layout().regions)
            if (r.kind == RegionKind::LanguageChip && (ys.empty() || ys.back() != r.y)) ys.push_back(r.y);
        return ys;
    };
    resize(3000, kH);   // wide: one row
    build_layout();
    const Card* languages = card("lbl_language");
    ASSERT_NE(languages, nullptr);
    EXPECT_EQ(chip_rows(), std::vector<float>{languages->y + 44});
    // Copied out because the rebuild below replaces the card this is read from.
    const float one_row_h = languages->h;
    EXPECT_FLOAT_EQ(card("card_safety")->y, languages->bottom() + 12);

    resize(300, 4000);   // narrow: several rows 38 apart, the card as much taller
    build_layout();
    std::vector<float> ys = chip_rows();
    ASSERT_GE(ys.size(), 3u);
    languages = card("lbl_language");
    for (size_t i = 0; i < ys.size(); ++i) EXPECT_FLOAT_EQ(ys[i], languages->y + 44 + 38.0f * float(i));
    // The first row is already part of the one-row height, so five rows, for example, add 4 * 38 =
    // 152.
    EXPECT_FLOAT_EQ(languages->h, one_row_h + 38.0f * float(ys.size() - 1));
    const Card* safety = card("card_safety");
    EXPECT_FLOAT_EQ(safety->y, languages->bottom() + 12);
    int lines = 0;
    for (std::string_view key : {"safety_1", "safety_2", "safety_3", "safety_4"}) {
        const Region* r = named(key);
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(rect_contains(safety->rect(), r->x, r->bottom()));
        ++lines;
    }
    EXPECT_EQ(lines, 4);

    // Chips stay inside the card's inner width (one chip alone on a row may be wider), follow
    // list order, and mark the current language.
    const float start = 36, limit = start + (300 - 40) - 32;
    int count = 0;
    // Starting at 0 sends the first chip into the else branch, because no chip row is at y 0; it
    // must therefore sit at the row start. The limit is 36 + 260 - 32 = 264, the card's inner
    // right edge.
    float prev_right = 0, prev_y = 0;
    for (const Region& r : layout().regions) {
        if (r.kind != RegionKind::LanguageChip) continue;
        EXPECT_EQ(r.id, language_region(count));
        EXPECT_EQ(r.label, language_list()[size_t(count)].name);
        EXPECT_FLOAT_EQ(r.w, 7.0f * float(r.label.size()) + 26);
        EXPECT_EQ(r.selected, count == 6);
        if (r.y == prev_y) {
            EXPECT_FLOAT_EQ(r.x, prev_right + 8);
        } else {
            EXPECT_FLOAT_EQ(r.x, start);
        }
        // A chip at the row start is exempt, because wrapping again could not give it more room.
        EXPECT_TRUE(r.right() <= limit || r.x == start);
        prev_right = r.right();
        prev_y = r.y;
        ++count;
    }
    EXPECT_EQ(count, 14);
}

// What goes from the front is spaces, the joiner U+200D, the variation selector U+FE0F and
// surrogate pairs from U+1F000 up. The first other unit ends the stripping, so symbols of a single
// unit stay together with the space after them. A high surrogate without its partner must be kept
// and must not cause a read past the end.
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

// The signature status shows a loading text while it is empty and is otherwise displayed word for
// word. The network button's label comes from the hook at each layout, so flipping g_network needs
// only a rebuild.
TEST_F(LayoutTest, CloudPageFollowsTheSwitchAndTheSignatureStatus) {
    app_state().current_tab = Tab::Cloud;
    const RegionId network = command_region(CommandId::Network);
    build_layout();
    EXPECT_EQ(find(network)->label, tr("net_on"));
    g_network = false;
    build_layout();
    EXPECT_EQ(find(network)->label, tr("net_off"));
    layout_hooks().network_enabled = nullptr;   // no switch wired: on
    build_layout();
    EXPECT_EQ(find(network)->label, tr("net_on"));

    EXPECT_EQ(named("signature_status")->label, tr("cloud_loading"));
    signature_status_text() = u"（v3, 12 rules）";
    build_layout();
    EXPECT_EQ(named("signature_status")->label, u"（v3, 12 rules）");
    EXPECT_FLOAT_EQ(find(command_region(CommandId::Submit))->h, 42);
    expect_tidy();
}

// The mouse does not move while a click switches the page: the hover is that of the new page.
TEST_F(LayoutTest, HoverFollowsTheNewLayoutUnderAStillMouse) {
    build_layout();
    EXPECT_FALSE(app_state().hover);   // no mouse over the window
    const Region* tab = find(tab_region(Tab::Fix));
    ASSERT_NE(tab, nullptr);
    AppState& s = app_state();
    s.mouse_inside = true;
    s.mouse_x = tab->x + 2;
    s.mouse_y = tab->y + 2;
    // No mouse event is sent here: build_layout itself works out the hover from the stored mouse
    // position.
    build_layout();
    EXPECT_EQ(s.hover, tab_region(Tab::Fix));

    const Region* capture = find(command_region(CommandId::Capture));
    ASSERT_NE(capture, nullptr);
    s.mouse_x = capture->x + 1;
    s.mouse_y = capture->y + 1;
    build_layout();
    EXPECT_EQ(s.hover, command_region(CommandId::Capture));
    s.current_tab = Tab::Fix;
    build_layout();
    const Region* now = hit_test(s.mouse_x, s.mouse_y);
    // Compares with hit_test instead of a fixed region, so the check holds whatever the Fix page
    // has at this point, including nothing. The next line makes sure the old page's button was not
    // simply kept.
    EXPECT_EQ(s.hover, now ? now->id : RegionId{});
    EXPECT_NE(s.hover, command_region(CommandId::Capture));

    s.mouse_inside = false;   // the mouse left the window
    build_layout();
    EXPECT_FALSE(s.hover);
}

// A region's right and bottom edges belong to it, so the corner itself is a hit, while 0.01 to the
// left of the button already falls into the gap.
TEST_F(LayoutTest, HitTestFindsClickableRegionsOnlyEdgesIncluded) {
    build_layout();
    const Region* dash = find(command_region(CommandId::Dashboard));
    ASSERT_NE(dash, nullptr);
    EXPECT_EQ(hit_test(dash->x, dash->y)->id, dash->id);
    EXPECT_EQ(hit_test(dash->right(), dash->bottom())->id, dash->id);
    EXPECT_EQ(hit_test(dash->x - 0.01f, dash->bottom()), nullptr);   // the gap to Refresh
    const Region* note = named("no_instance");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(hit_test(note->x + 5, note->y + 5), nullptr);   // texts are never hit
}

TEST_F(LayoutTest, FixPageRowsShareTheirHeightAndCardsGrowWithTheirHints) {
    app_state().current_tab = Tab::Fix;
    build_layout();
    // The page is 1024 - 40 = 984 wide, which leaves each of the two columns (984 - 12) / 2 = 486
    // and puts the right one at 20 + 486 + 12 = 518.
    const float pw = kW - 40, cw = (pw - 12) * 0.5f;
    const Card* scan = card("card_scan");
    const Card* printer = card("card_printer");
    const Card* cleanup = card("card_cleanup");
    const Card* settings = card("card_cdrsettings");
    ASSERT_TRUE(scan && printer && cleanup && settings);
    EXPECT_FLOAT_EQ(scan->w, cw);
    EXPECT_FLOAT_EQ(printer->x, 20 + cw + 12);
    EXPECT_FLOAT_EQ(scan->y, printer->y);
    EXPECT_FLOAT_EQ(scan->h, printer->h);
    EXPECT_FLOAT_EQ(cleanup->y, scan->bottom() + 12);
    EXPECT_FLOAT_EQ(cleanup->h, settings->h);
    const Region* clean = find(command_region(CommandId::Clean));
    const Region* restore = find(command_region(CommandId::Restore));
    ASSERT_TRUE(clean && restore);
    EXPECT_FLOAT_EQ(clean->w, restore->w);   // two short labels share the card evenly
    EXPECT_FLOAT_EQ(restore->right(), cleanup->right() - 16);
    EXPECT_FLOAT_EQ(find(command_region(CommandId::Slim))->h, 58);
    expect_tidy();

    // A hint three times as long wraps into more lines: its card and the row grow with it.
    resize(kW, 1200);
    build_layout();
    printer = card("card_printer");
    const float before = printer->h;
    // The width must be set for the text without its emoji, since that is the form that gets
    // measured; an entry for the raw translation would have no effect.
    set_wide(strip_leading_emoji(tr("hint_printer")), 3 * 7.0f * float(tr("hint_printer").size()));
    build_layout();
    printer = card("card_printer");
    scan = card("card_scan");
    // More than two extra lines of 14 are required. The scan card has no longer text itself and
    // grows only because it shares the row.
    EXPECT_GT(printer->h, before + 2 * 14);
    EXPECT_FLOAT_EQ(scan->h, printer->h);
    const Region* hint = named("hint_printer");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->format, TextFormatId::Hint);
    EXPECT_LE(hint->bottom(), printer->bottom() - 14);
    expect_tidy();
}

TEST_F(LayoutTest, ButtonsTakeTheirLabelsWidthAndShareOrWrapWhenTheRowHasNoRoom) {
    build_layout();
    // Today's widths are the least a button gets.
    set_wide(tr("log_copy"), 50);
    build_layout();
    const Region* copy = find(command_region(CommandId::CopyReport));
    const Region* clear = find(command_region(CommandId::ClearReport));
    ASSERT_TRUE(copy && clear);
    // The label needs 50 + 24 = 74, which is below the minimum of 96, so the minimum wins. For
    // Clear the minimum is 92, so a label of 10 units (70 + 24 = 94) would already exceed it.
    EXPECT_FLOAT_EQ(copy->w, 96);
    EXPECT_FLOAT_EQ(clear->w, std::max(92.0f, 7.0f * float(tr("log_clear").size()) + 24));
    EXPECT_LE(copy->right() + 8, clear->x + 0.01f);   // side by side, Copy first
    EXPECT_FLOAT_EQ(clear->right(), kW - 20 - 8);

    // A longer label: its button takes the label's width plus padding.
    const std::u16string copy_label = tr("log_copy");
    set_wide(copy_label, 150);
    build_layout();
    copy = find(command_region(CommandId::CopyReport));
    EXPECT_FLOAT_EQ(copy->w, 150 + 24);
    EXPECT_EQ(copy->format, TextFormatId::Button);

    // Two labels wider than the whole Cleanup card: shared in proportion, wrapped, taller.
    app_state().current_tab = Tab::Fix;
    set_wide(tr("btn_clean"), 900);
    set_wide(tr("btn_restore"), 300);
    build_layout();
    const Region* clean = find(command_region(CommandId::Clean));
    const Region* restore = find(command_region(CommandId::Restore));
    const Card* cleanup = card("card_cleanup");
    ASSERT_TRUE(clean && restore && cleanup);
    // The buttons want 924 and 324, together 1248, but the card is only 486 wide. Each is cut in
    // the same ratio, about 2.85 to 1, so the longer label keeps the wider button.
    EXPECT_NEAR(clean->w / restore->w, (900 + 24) / (300.0f + 24), 0.01);
    EXPECT_EQ(clean->format, TextFormatId::ButtonWrapped);
    EXPECT_GT(clean->h, 36);
    EXPECT_FLOAT_EQ(restore->h, clean->h);   // a row is as tall as its tallest button
    EXPECT_FLOAT_EQ(clean->x, cleanup->x + 16);
    EXPECT_FLOAT_EQ(restore->right(), cleanup->right() - 16);
    expect_tidy();
}

// The buttons stand beside the title while both fit. A title of 900 plus the 88 of Refresh is more
// than the 984 between the page margins, so the buttons drop below it and push the instance rows
// down.
TEST_F(LayoutTest, TitleBandButtonsMoveBelowALongTitle) {
    add_instances(1);
    build_layout();
    const Region* refresh = find(command_region(CommandId::Refresh));
    ASSERT_NE(refresh, nullptr);
    EXPECT_FLOAT_EQ(refresh->y, 124 + 10);   // beside the title
    EXPECT_FLOAT_EQ(refresh->w, 88);
    set_wide(tr("card_cdr_instance"), 900);
    build_layout();
    refresh = find(command_region(CommandId::Refresh));
    const Region* title = named("card_cdr_instance");
    ASSERT_TRUE(refresh && title);
    EXPECT_GE(refresh->y, title->bottom());
    EXPECT_GE(find(instance_region(0))->y, refresh->bottom());
    expect_tidy();
}

// The page's cards set where the report starts, and the window height sets where it ends. At 841
// the area ends at 789 and the status bar starts at 797; at 1380 these are 1328 and 1336, and the
// report takes the extra height.
TEST_F(LayoutTest, ReportFillsWhatThePageLeaves) {
    add_instances(1);
    fill(40);
    for (float h : {kH, 1380.0f}) {
        resize(kW, h);
        build_layout();
        const Layout& l = layout();
        const Card* verdict = card("card_verdict");
        ASSERT_NE(verdict, nullptr);
        EXPECT_FLOAT_EQ(l.page_bottom, verdict->bottom());
        EXPECT_FLOAT_EQ(l.report_header.y, l.page_bottom + 12);
        EXPECT_FLOAT_EQ(l.report_header.h, 34);
        EXPECT_FLOAT_EQ(l.report_area.y, l.report_header.bottom());
        EXPECT_FLOAT_EQ(l.report_area.bottom(), h - 52);
        EXPECT_FLOAT_EQ(l.status_bar.y, h - 44);
        expect_tidy();
        const Region* title = named("report_title");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->label, u"Report");
        EXPECT_EQ(title->bounds.y, l.report_header.y);
    }
    // At the default size, with a verdict in its card, at least twelve lines are in view.
    resize(kW, kH);
    set_last_capture({}, kCategoryPrint, u"", Verdict{u"Stuck in print spooling", u"high",
                                                       std::u16string(300, u'a'), u"fakeprint", Confidence::Medium,
                                                       u"12:00:00"});
    build_layout();
    // The 40 lines added at the start are more than enough to fill the view, so this measures the
    // room and not the amount of text.
    EXPECT_GE(visible_report_slots().size(), 12u);

    // A page taller than the window leaves the report its minimum; the report covers the page.
    resize(kW, 500);
    build_layout();
    EXPECT_FLOAT_EQ(layout().report_area.h, kMinReportAreaHeight);
    EXPECT_FLOAT_EQ(layout().report_area.bottom(), 500 - 52);
}

// The minimum must hold for whichever page is tallest at this width, so each tab is laid out at
// exactly that height and its page bottom recorded.
TEST_F(LayoutTest, MinimumHeightFitsEveryPageAboveTheSmallestReport) {
    add_instances(1);
    const float width = 872;
    const float least = minimum_client_height(width);
    resize(width, least);
    float tallest = 0;
    for (int32_t t = 0; t < kTabCount; ++t) {
        app_state().current_tab = Tab(t);
        build_layout();
        expect_tidy();
        EXPECT_GE(layout().report_area.h, kMinReportAreaHeight - 0.01f) << t;
        tallest = std::max(tallest, layout().page_bottom);
    }
    // From top to bottom: the tallest page, a gap of 12, the report header of 34, the smallest
    // report area, and the 52 that the area keeps free at the bottom for the status bar.
    EXPECT_FLOAT_EQ(least, tallest + 12 + 34 + kMinReportAreaHeight + 52);
    // A verdict does not make the Diagnose page outgrow it.
    set_last_capture({}, kCategoryPrint, u"", Verdict{u"Stuck", u"high", std::u16string(2000, u'a'), u"m",
                                                       Confidence::High, u"12:00:00"});
    // The loop above ended on another tab, so the page with the verdict card has to be chosen
    // again. The 2000 units of advice must be cut short for the cards to stay above the report.
    app_state().current_tab = Tab::Diagnose;
    build_layout();
    expect_tidy();
    // A longer language needs more.
    set_wide(strip_leading_emoji(tr("hint_printer")), 4 * 7.0f * float(tr("hint_printer").size()));
    // The hint belongs to the Fix page while Diagnose is current, so the minimum depends on each
    // page's texts and not just on those of the page in view.
    EXPECT_GT(minimum_client_height(width), least);
}

// Before a capture the card holds a placeholder; afterwards it takes the verdict's title, and the
// severity colours both the title and the card's mark. "Medium" with a capital must match too, and
// an empty severity falls back to the normal ink.
TEST_F(LayoutTest, VerdictCardBeforeAndAfterACapture) {
    build_layout();
    const Card* verdict = card("card_verdict");
    ASSERT_NE(verdict, nullptr);
    EXPECT_EQ(named("verdict_none")->label, tr("verdict_none"));
    EXPECT_NE(named("diag_hint"), nullptr);
    EXPECT_EQ(named("verdict_title"), nullptr);
    EXPECT_FLOAT_EQ(verdict->y, card("card_diagnose")->bottom() + 12);

    struct Case {
        std::u16string severity;
        Confidence confidence;
        Ink ink;
        std::string_view level_key;
    };
    const Case cases[] = {{u"high", Confidence::High, Ink::Danger, "confidence_high"},
                          {u"Medium", Confidence::Medium, Ink::Warning, "confidence_medium"},
                          {u"low", Confidence::Low, Ink::Normal, "confidence_low"},
                          {u"", Confidence::Low, Ink::Normal, "confidence_low"}};
    for (const Case& c : cases) {
        set_last_capture({}, kCategoryPrint, u"",
                         Verdict{u"Stuck in print spooling", c.severity, u"Check the default printer.", u"fakeprint",
                                 c.confidence, u"09:05:07"});
        build_layout();
        const Card* card_now = card(u"Stuck in print spooling");
        ASSERT_NE(card_now, nullptr);
        EXPECT_EQ(card_now->mark, c.ink);
        const Region* title = named("verdict_title");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->label, u"Stuck in print spooling");
        EXPECT_EQ(title->ink, c.ink);
        EXPECT_EQ(named("verdict_advice")->label, u"Check the default printer.");
        EXPECT_EQ(named("verdict_confidence")->label,
                  u"Confidence: " + tr(c.level_key));
        EXPECT_EQ(named("verdict_suspect")->label, u"Suspect module: fakeprint");
        EXPECT_EQ(named("verdict_time")->label, u"Captured at 09:05:07");
        EXPECT_EQ(named("verdict_none"), nullptr);
        expect_tidy();
    }

    // Advice longer than three lines is cut after a word, with an ellipsis; no suspect, no line.
    std::u16string advice;
    // 200 words of 5 units make 7000 units of width, far more than three rows of the card can
    // hold.
    for (int i = 0; i < 200; ++i) advice += u"word ";
    set_last_capture({}, kCategorySystemOnly, u"", Verdict{u"Could not classify automatically", u"", advice, u"",
                                                           Confidence::Low, u"23:59:59"});
    build_layout();
    const Region* shown = named("verdict_advice");
    ASSERT_NE(shown, nullptr);
    EXPECT_LE(shown->h, 3 * 14);
    EXPECT_EQ(shown->label.back(), u'\u2026');
    EXPECT_EQ(shown->label.substr(0, 10), u"word word ");
    EXPECT_EQ(named("verdict_suspect"), nullptr);
    expect_tidy();
}

// The status text comes first, and a ready text stands in when it is empty. The ink follows from
// the text alone: the "[Printer]" prefix or a leading warning sign makes it a warning, even when
// the message reports a success.
TEST_F(LayoutTest, StatusBarAlwaysSaysSomething) {
    build_layout();
    const Region* status = named("status");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->label, tr("status_ready"));
    EXPECT_EQ(status->ink, Ink::Muted);
    set_status_text(u"[Printer] offline");
    build_layout();
    EXPECT_EQ(named("status")->label, u"[Printer] offline");
    EXPECT_EQ(named("status")->ink, Ink::Warning);
    set_status_text(u"Report copied (3 lines)");
    build_layout();
    EXPECT_EQ(named("status")->ink, Ink::Muted);

    EXPECT_TRUE(status_is_warning(u"[Printer] switched"));
    EXPECT_TRUE(status_is_warning(u"\u26A0 offline"));
    EXPECT_FALSE(status_is_warning(u"Report copied (3 lines)"));
    EXPECT_FALSE(status_is_warning(u""));
}

TEST_F(LayoutTest, ClicksAreAnsweredByTheRegionsOwnCode) {
    add_instances(2);
    build_layout();
    EXPECT_EQ(click(tab_region(Tab::Cloud)).effect, ClickEffect::Tab);
    EXPECT_EQ(app_state().current_tab, Tab::Cloud);
    EXPECT_NE(find(command_region(CommandId::Update)), nullptr);   // the new page, laid out at once
    // The instance rows exist only on the Diagnose page, so the click on one below needs this page
    // laid out again.
    EXPECT_EQ(click(tab_region(Tab::Diagnose)).effect, ClickEffect::Tab);

    EXPECT_EQ(click(instance_region(1)).effect, ClickEffect::Instance);
    EXPECT_EQ(selected_instance_index(), 1);

    ClickOutcome o = click(command_region(CommandId::Capture));
    EXPECT_EQ(o.effect, ClickEffect::Command);
    EXPECT_EQ(o.command, CommandId::Capture);
    o = click(command_region(CommandId::ClearReport));
    EXPECT_EQ(o.command, CommandId::ClearReport);

    click(tab_region(Tab::About));
    EXPECT_EQ(click(language_region(3)).effect, ClickEffect::Language);
    EXPECT_EQ(current_language(), 3);
    set_current_language(kEnglish);

    // x = 5 is left of the page's margin of 20, so no region is there.
    EXPECT_EQ(click_at(5, 300).effect, ClickEffect::None);   // the margin
    // Takes a region id instead of a point. The About page is showing, so an id that belongs to
    // Diagnose is not found and nothing happens.
    EXPECT_EQ(lay_out_click(command_region(CommandId::Capture)).effect, ClickEffect::None);   // not on this page
}

TEST_F(LayoutTest, WhileAnActionRunsOtherActionsWait) {
    add_instances(2);
    selected_instance_index() = 0;
    AppState& s = app_state();
    // The running command alone decides the states: its own button is Busy, other actions and the
    // instance rows are Disabled, and the report's buttons stay Normal. The progress text fills
    // the status bar as long as no status text is set.
    s.running_command = CommandId::Capture;
    s.progress_text = u"Loading symbols";
    build_layout();
    EXPECT_EQ(find(command_region(CommandId::Capture))->state, RegionState::Busy);
    EXPECT_EQ(find(command_region(CommandId::Refresh))->state, RegionState::Disabled);
    EXPECT_EQ(find(command_region(CommandId::CopyReport))->state, RegionState::Normal);
    EXPECT_EQ(find(instance_region(1))->state, RegionState::Disabled);
    EXPECT_EQ(named("status")->label, u"Loading symbols");
    EXPECT_EQ(find(command_region(CommandId::Cancel)), nullptr);

    // A click on another action, on the running one or on an instance only says "busy".
    for (RegionId id : {command_region(CommandId::Refresh), command_region(CommandId::Capture), instance_region(1)}) {
        // Emptied on each pass, so that the notice found afterwards must come from this click and
        // not from the one before.
        s.status_text.clear();
        EXPECT_EQ(click(id).effect, ClickEffect::Busy);
        EXPECT_EQ(s.status_text, tr("status_busy"));
        // Row 1 is among the clicked regions, so this shows that a refused click leaves the
        // selection alone.
        EXPECT_EQ(selected_instance_index(), 0);
        build_layout();
        EXPECT_EQ(named("status")->label, tr("status_busy"));
        EXPECT_EQ(named("status")->ink, Ink::Warning);
    }
    // Tabs, the report's buttons and Cancel still work.
    EXPECT_EQ(click(command_region(CommandId::CopyReport)).effect, ClickEffect::Command);
    // Cancel appears only when the running action can be cancelled, and only after the next
    // layout; it sits inside the status bar.
    s.cancellable = true;
    build_layout();
    const Region* cancel = find(command_region(CommandId::Cancel));
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(rect_contains(layout().status_bar, cancel->x, cancel->y));
    EXPECT_EQ(click(command_region(CommandId::Cancel)).command, CommandId::Cancel);
    EXPECT_EQ(click(tab_region(Tab::Fix)).effect, ClickEffect::Tab);
    EXPECT_EQ(find(command_region(CommandId::Slim))->state, RegionState::Disabled);
    expect_tidy();

    // The action ends: the notice goes with it, everything is enabled again.
    click(command_region(CommandId::Slim));
    s.running_command.reset();
    s.cancellable = false;
    build_layout();
    // The layout that first sees the action ended removes the notice, which would otherwise keep
    // telling the user to wait.
    EXPECT_TRUE(s.status_text.empty());
    EXPECT_EQ(named("status")->label, tr("status_ready"));
    EXPECT_EQ(find(command_region(CommandId::Slim))->state, RegionState::Normal);
    EXPECT_EQ(click(command_region(CommandId::Slim)).effect, ClickEffect::Command);

    // A status the action wrote after the notice stays.
    s.running_command = CommandId::Printer;
    click(command_region(CommandId::Slim));
    // Replaces the busy notice while the action still runs. The clean-up at the end must remove
    // only the notice itself, or the action's result would be lost before anyone could read it.
    set_status_text(u"[Printer] Switched");
    s.running_command.reset();
    build_layout();
    EXPECT_EQ(s.status_text, u"[Printer] Switched");
}

// The hang watch's toggle in the capture card: its label says whether it watches, it stays in
// place when it changes, and it can be clicked while an action runs; Save Dump waits its turn.
TEST_F(LayoutTest, TheWatchToggleSaysWhatItDoesAndRunsBesideActions) {
    AppState& s = app_state();
    build_layout();
    const Region* off = find(command_region(CommandId::Watch));
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(off->label, tr("btn_watch"));
    // Copied by value, because the region it comes from is replaced by each rebuild below.
    const Rect where = off->rect();
    ASSERT_NE(find(command_region(CommandId::SaveDump)), nullptr);

    s.watching = true;
    s.running_command = CommandId::Slim;
    build_layout();
    const Region* on = find(command_region(CommandId::Watch));
    ASSERT_NE(on, nullptr);
    EXPECT_EQ(on->label, tr("btn_watch_stop"));
    EXPECT_EQ(on->state, RegionState::Normal);
    EXPECT_FLOAT_EQ(on->x, where.x);
    EXPECT_FLOAT_EQ(on->y, where.y);
    // The three labels differ, yet the button must not change its width, or it would move under
    // the mouse and shift its neighbours.
    EXPECT_FLOAT_EQ(on->w, where.w);
    EXPECT_EQ(find(command_region(CommandId::SaveDump))->state, RegionState::Disabled);
    EXPECT_EQ(click(command_region(CommandId::Watch)).command, CommandId::Watch);
    expect_tidy();
    // Asked to stop, it may finish a dump first: the label says it is stopping, in the same place.
    s.watch_stopping = true;
    build_layout();
    const Region* stopping = find(command_region(CommandId::Watch));
    ASSERT_NE(stopping, nullptr);
    EXPECT_EQ(stopping->label, tr("btn_watch_stopping"));
    EXPECT_FLOAT_EQ(stopping->x, where.x);
    EXPECT_FLOAT_EQ(stopping->w, where.w);
    s.watch_stopping = false;
    s.running_command.reset();
    s.watching = false;
}

// Needs no layout, so it does not use the fixture. The loop covers the values from 0 to SaveDump;
// a command added after SaveDump is not checked until this bound is moved.
TEST(CommandsWhileBusy, OnlyTheReportTheSiteCancelAndTheWatchRun) {
    for (int c = 0; c <= int(CommandId::SaveDump); ++c) {
        const CommandId command = CommandId(c);
        const bool runs = command == CommandId::CopyReport || command == CommandId::ClearReport ||
                          command == CommandId::Site || command == CommandId::Cancel || command == CommandId::Watch;
        EXPECT_EQ(command_runs_while_busy(command), runs) << c;
    }
}

TEST_F(LayoutTest, MeasurementsAreKeptBetweenLayouts) {
    fill(300);
    app_state().current_tab = Tab::Fix;
    // This layout and the call after it fill the store of measurements; only then does a count of
    // 0 show that the same work is answered from it.
    build_layout();
    visible_report_slots();
    g_measured = 0;
    build_layout();
    visible_report_slots();
    report_scrollbar();
    EXPECT_EQ(g_measured, 0);
    // Text sizes depend on the resolution, so values kept for one DPI must not be used for
    // another.
    app_state().dpi_f = 144;   // another DPI: measured again
    build_layout();
    EXPECT_GT(g_measured, 0);
    g_measured = 0;
    build_layout();
    EXPECT_EQ(g_measured, 0);
    // This function does not count its calls, so the count below can rise only through
    // fake_height. Changing one hook must therefore drop the kept heights as well as the widths,
    // although the new widths are the same as before.
    layout_hooks().text_width = [](std::u16string_view t, TextFormatId) { return 7.0f * float(t.size()); };
    build_layout();   // another measurer: nothing kept holds
    EXPECT_GT(g_measured, 0);
}

TEST_F(LayoutTest, MeasureFallbacks) {
    EXPECT_FLOAT_EQ(measure_text_width(u"", TextFormatId::Tab), 0);
    EXPECT_FLOAT_EQ(measure_text_width(u"abc", TextFormatId::Tab), 21);
    // A negative width means the measurement failed, and 60 is used for this text instead. The
    // same text measured 21 a moment ago, so the check also shows that the kept value went with
    // the old hook.
    layout_hooks().text_width = [](std::u16string_view, TextFormatId) { return -1.0f; };
    EXPECT_FLOAT_EQ(measure_text_width(u"abc", TextFormatId::Tab), 60);
    layout_hooks().text_width = nullptr;
    EXPECT_FLOAT_EQ(measure_text_width(u"abc", TextFormatId::Tab), 0);
    build_layout();
    // With no width the tab shrinks to its padding of 34, and the next position still follows the
    // usual sum: 20 + 34 + 6 = 60.
    EXPECT_FLOAT_EQ(find(tab_region(Tab::Fix))->w, 34);   // unmeasured tabs are still clickable
    EXPECT_FLOAT_EQ(find(tab_region(Tab::Fix))->x, 20 + 34 + 6);
    layout_hooks() = LayoutHooks{};
    build_layout();   // nothing measures: the window is still laid out
    EXPECT_NE(find(command_region(CommandId::Capture)), nullptr);
    // Without a height hook a line counts as 17 high, even for a text that would wrap in a width
    // of 10.
    EXPECT_FLOAT_EQ(line_height(u"anything at all", 10), 17);
}
