// Every page in every language, measured by DirectWrite with the window's own text formats, at
// 96 and 144 DPI, at the default and at the minimum window size: every text fits the box it is
// drawn in, every region lies inside its card (or the report header, status bar, header band
// or tab strip), and no card overlaps another card or the report panel.
#include <windows.h>
#include <dwrite.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>

#include "app/app_state.h"
#include "app/layout.h"
#include "app/render_win32.h"
#include "app/report_view.h"
#include "app/text_formats_win32.h"
#include "common/utf8.h"
#include "common/win32_handles.h"
#include "common/win32_text.h"
#include "diagnosis/last_capture.h"
#include "i18n/strings.h"
#include "report/report_log.h"
#include "target/instances.h"

namespace {

// The client area of a 1040 x 880 window and the window frame on Windows 10, logical units.
constexpr float kFrameW = 16, kFrameH = 39;
constexpr float kDefaultW = 1040 - kFrameW, kDefaultH = 880 - kFrameH;
constexpr float kMinimumW = 880 - kFrameW;
constexpr float kSlack = 0.5f;   // rounding of DirectWrite's metrics

std::string utf8(std::u16string_view text) { return wide_to_utf8(text); }

// The page and state a layout is checked in.
struct Scene {
    const char* name;
    Tab tab;
    int instances;
    bool verdict;
    bool busy;
};

constexpr Scene kScenes[] = {
    {"diagnose", Tab::Diagnose, 0, false, false},
    {"diagnose with a verdict", Tab::Diagnose, 1, true, false},
    {"diagnose while capturing", Tab::Diagnose, 2, true, true},
    {"fix", Tab::Fix, 0, false, false},
    {"cloud", Tab::Cloud, 0, false, true},
    {"about", Tab::About, 0, false, false},
};

void set_scene(const Scene& scene) {
    instance_list().clear();
    for (int i = 0; i < scene.instances; ++i)
        instance_list().push_back(CdrInstance{uint32_t(5120 + i), 1, nullptr, u"", u"24.5.0.686"});
    selected_instance_index() = scene.instances > 0 ? 0 : -1;
    reset_last_capture();
    if (scene.verdict) {
        // The longest built-in advice, a fallback title and the longest system label.
        set_last_capture({}, kCategoryPrint, u"",
                         Verdict{u"Stuck in font enumeration/rendering", u"high",
                                 u"Too many system fonts, or a corrupted font. CDR enumerates all fonts on startup, in "
                                 u"the text tool and in the font list. Uninstall unused fonts (especially bundled font "
                                 u"packs), or check recently installed fonts.",
                                 u"System-level wait (submit to analyze further)", Confidence::Medium, u"23:59:59"});
    }
    AppState& s = app_state();
    s.current_tab = scene.tab;
    s.running_command.reset();
    s.progress_text.clear();
    s.cancellable = false;
    s.status_text.clear();
    if (scene.busy) {
        s.running_command = CommandId::Capture;
        s.cancellable = true;
        s.status_text = tr("status_busy");
        s.busy_notice = true;
    }
}

struct Box {
    float left, top, width, height;
};

// Where DirectWrite puts the text inside a box of the given size.
bool measured_box(const std::u16string& text, TextFormatId format, float w, float h, Box* out) {
    ComPtr<IDWriteTextLayout> text_layout;
    if (FAILED(dwrite_factory()->CreateTextLayout(reinterpret_cast<const WCHAR*>(text.data()), UINT32(text.size()),
                                                  text_format(format), w, h, text_layout.receive())))
        return false;
    DWRITE_TEXT_METRICS m{};
    if (FAILED(text_layout->GetMetrics(&m))) return false;
    *out = {m.left, m.top, m.width, m.height};
    return true;
}

bool inside(const Rect& inner, const Rect& outer) {
    return inner.x >= outer.x - kSlack && inner.y >= outer.y - kSlack && inner.right() <= outer.right() + kSlack &&
           inner.bottom() <= outer.bottom() + kSlack;
}

bool overlap(const Rect& a, const Rect& b) {
    return a.x < b.right() - kSlack && b.x < a.right() - kSlack && a.y < b.bottom() - kSlack &&
           b.y < a.bottom() - kSlack;
}

// All that is wrong with the last layout, one line each.
std::string problems_of_layout() {
    std::string found;
    const Layout& l = layout();
    auto say = [&](const std::string& what) { found += "    " + what + "\n"; };
    for (const Region& r : l.regions) {
        const std::string who = std::string(r.name) + " \"" + utf8(r.label) + "\"";
        if (!inside(r.rect(), r.bounds)) say(who + " leaves its card");
        if (r.label.empty()) continue;
        const Rect box = label_box(r);
        Box text{};
        if (!measured_box(r.label, r.format, box.w, box.h, &text)) {
            say(who + " could not be measured");
            continue;
        }
        if (text.left < -kSlack || text.left + text.width > box.w + kSlack)
            say(who + " is " + std::to_string(text.width) + " wide in a box of " + std::to_string(box.w));
        if (text.top < -kSlack || text.top + text.height > box.h + kSlack)
            say(who + " is " + std::to_string(text.height) + " high in a box of " + std::to_string(box.h));
    }
    const Rect panel{l.report_header.x, l.report_header.y, l.report_header.w,
                     l.report_area.bottom() - l.report_header.y};
    if (l.report_area.h < kMinReportAreaHeight - kSlack)
        say("report text area " + std::to_string(l.report_area.h) + " high");
    for (size_t i = 0; i < l.cards.size(); ++i) {
        const std::string who = "card \"" + utf8(l.cards[i].title) + "\"";
        if (overlap(l.cards[i].rect(), panel)) say(who + " reaches into the report panel");
        for (size_t j = i + 1; j < l.cards.size(); ++j)
            if (overlap(l.cards[i].rect(), l.cards[j].rect()))
                say(who + " overlaps \"" + utf8(l.cards[j].title) + "\"");
    }
    return found;
}

class LayoutEveryLanguage : public ::testing::Test {
protected:
    void SetUp() override {
        load_language_tables();
        app_state() = AppState{};
        clear_report_lines();
        create_device_independent_resources();
        ASSERT_NE(dwrite_factory(), nullptr);
        for (int i = 0; i < 40; ++i) append_report_line(u"[Test] a report line that fills the view");
    }
    void TearDown() override {
        set_current_language(kEnglish);
        instance_list().clear();
        reset_last_capture();
        app_state() = AppState{};
    }
};

}  // namespace

TEST_F(LayoutEveryLanguage, EveryTextFitsAndNothingOverlaps) {
    std::string report;
    int layouts = 0;
    for (int32_t lang = 0; lang < kLanguageCount; ++lang) {
        set_current_language(lang);
        for (float dpi : {96.0f, 144.0f}) {
            AppState& s = app_state();
            s.dpi = uint32_t(dpi);
            s.dpi_f = dpi;
            for (const Scene& scene : kScenes) {
                set_scene(scene);
                // The minimum: the height the window asks for at its narrowest, in this language and
                // state; a language whose pages need more than the default size gets a taller window.
                const float min_h = minimum_client_height(kMinimumW);
                const float default_h = std::max(kDefaultH, minimum_client_height(kDefaultW));
                for (auto [w, height, size] :
                     {std::tuple{kDefaultW, default_h, "default"}, {kMinimumW, min_h, "minimum"}}) {
                    s.client_width = w;
                    s.client_height = height;
                    build_layout();
                    ++layouts;
                    const std::string found = problems_of_layout();
                    if (!found.empty())
                        report += "language " + std::to_string(lang) + ", " + std::to_string(int(dpi)) + " DPI, " +
                                  size + " size " + std::to_string(int(w)) + " x " + std::to_string(int(height)) +
                                  ", " + scene.name + ":\n" + found;
                }
            }
        }
    }
    EXPECT_EQ(layouts, 14 * 2 * 2 * int(std::size(kScenes)));
    EXPECT_TRUE(report.empty()) << report;
}

// After a capture at the default size, with one instance, the report shows at least twelve lines
// in every language: the verdict card leaves the report that much room.
TEST_F(LayoutEveryLanguage, TheDefaultSizeShowsTwelveReportLinesBesideAVerdict) {
    for (int32_t lang = 0; lang < kLanguageCount; ++lang) {
        set_current_language(lang);
        set_scene(kScenes[1]);
        app_state().client_width = kDefaultW;
        app_state().client_height = kDefaultH;
        build_layout();
        const float line = line_height(u"[Capture] Target: PID 4242  Version 24.5.0.686", report_line_width());
        EXPECT_GE(int((layout().report_area.h - 14) / line), 12)
            << "language " << lang << ": a text area of " << layout().report_area.h << " for lines of " << line;
    }
}

// How tall the window must be, language by language, and which page needs it (the page's
// lowest card at the narrowest width); at the default width no page needs more than the default.
TEST_F(LayoutEveryLanguage, MinimumHeights) {
    for (int32_t lang = 0; lang < kLanguageCount; ++lang) {
        set_current_language(lang);
        set_scene(kScenes[1]);
        const float at_minimum = minimum_client_height(kMinimumW) + kFrameH;
        const float at_default = minimum_client_height(kDefaultW) + kFrameH;
        // The window opens at its default size in every language: no page needs more there.
        EXPECT_LE(at_default, 880) << "language " << lang;
        std::string pages;
        for (const Scene& scene : {kScenes[1], kScenes[3], kScenes[4], kScenes[5]}) {
            set_scene(scene);
            app_state().client_width = kMinimumW;
            app_state().client_height = 2000;
            build_layout();
            pages += " " + std::string(scene.name).substr(0, 5) + " " + std::to_string(int(layout().page_bottom));
        }
        std::printf("language %2d: window at least %d high at 880 wide, %d at 1040; pages end at%s\n", lang,
                    int(std::ceil(at_minimum)), int(std::ceil(at_default)), pages.c_str());
    }
}
