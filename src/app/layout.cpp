#include "app/layout.h"

#include <algorithm>

#include "app/app_state.h"
#include "app/command_ids.h"
#include "cloud/signature_db.h"
#include "common/text.h"
#include "common/utf8.h"
#include "i18n/strings.h"
#include "report/report_log.h"
#include "target/instances.h"

namespace {

constexpr float kMinLineHeight = 17;

void add_region(uint32_t kind, uint32_t id, float x, float y, float w, float h, std::u16string label,
                bool selected = false) {
    Region r;
    r.kind = kind;
    r.id = id;
    r.x = x;
    r.y = y;
    r.w = w;
    r.h = h;
    r.label = std::move(label);
    r.selected = selected;
    layout().regions.push_back(std::move(r));
}

// Buttons never show a leading pictograph.
void add_button(uint32_t kind, uint32_t id, float x, float y, float w, float h, std::string_view key) {
    add_region(kind, id, x, y, w, h, strip_leading_emoji(tr(key)));
}

void add_card(float x, float y, float w, float h, std::u16string title) {
    layout().cards.push_back(Card{x, y, w, h, std::move(title)});
}

bool network_on() {
    auto fn = layout_hooks().network_enabled;
    return fn ? fn() : true;
}

std::u16string instance_label(const CdrInstance& inst) {
    return u"PID " + u16_decimal(inst.pid) + u"    v" + (inst.version.empty() ? u"(unknown)" : inst.version);
}

void layout_diagnose(float x0, float y0, float pw) {
    const std::vector<CdrInstance>& instances = instance_list();
    const int32_t n = int32_t(instances.size());
    const int32_t rows = n == 0 ? 1 : n;
    const float y1 = y0 + float(rows) * 38 + 72;
    add_card(x0, y0, pw, float(rows) * 38 + 60, tr("card_cdr_instance"));
    add_button(kRegionSecondaryButton, kCmdRefresh, x0 + pw - 218, y0 + 10, 88, 30, "btn_refresh");
    add_button(kRegionSecondaryButton, kCmdDashboard, x0 + pw - 124, y0 + 10, 108, 30, "btn_dashboard");
    const int32_t selected = selected_instance_index();
    for (int32_t i = 0; i < n; ++i)
        add_region(kRegionInstanceRow, kInstanceRowIdBase + uint32_t(i), x0 + 14, y0 + 46 + 38 * float(i), pw - 28, 34,
                   instance_label(instances[size_t(i)]), i == selected);
    if (n == 0) add_region(kRegionNote, 0, x0 + 18, y0 + 50, pw - 36, 30, u"No running CorelDRAW detected");
    add_card(x0, y1, pw, 122, tr("card_diagnose"));
    add_button(kRegionPrimaryButton, kCmdCapture, x0 + 16, y1 + 48, pw - 32, 56, "btn_capture");
    add_region(kRegionNote, 0, x0 + 2, y1 + 130, pw, 22, strip_leading_emoji(tr("diag_hint")));
}

void layout_fix(float x0, float y0, float pw) {
    const float cw = (pw - 12) * 0.5f;
    const float xr = x0 + cw + 12;
    const float r2 = y0 + 190, r3 = y0 + 328;
    const float bw = (cw - 36) * 0.5f;
    auto hint = [](float x, float y, float w, float h, std::string_view key) {
        add_region(kRegionHint, 0, x, y, w, h, strip_leading_emoji(tr(key)));
    };
    add_card(x0, y0, pw, 178, tr("card_fileslim"));
    add_button(kRegionPrimaryButton, kCmdSlim, x0 + 16, y0 + 48, pw - 32, 58, "btn_slim");
    hint(x0 + 16, y0 + 112, pw - 32, 58, "hint_slim");
    add_card(x0, r2, cw, 126, tr("card_scan"));
    add_button(kRegionSecondaryButton, kCmdScan, x0 + 14, r2 + 40, cw - 28, 36, "btn_scan");
    hint(x0 + 14, r2 + 82, cw - 28, 40, "hint_scan");
    add_card(xr, r2, cw, 126, tr("card_printer"));
    add_button(kRegionSecondaryButton, kCmdPrinter, xr + 14, r2 + 40, cw - 28, 36, "btn_printer");
    hint(xr + 14, r2 + 82, cw - 28, 40, "hint_printer");
    add_card(x0, r3, cw, 126, tr("card_cleanup"));
    add_button(kRegionSecondaryButton, kCmdClean, x0 + 14, r3 + 40, bw, 36, "btn_clean");
    add_button(kRegionSecondaryButton, kCmdRestore, x0 + 14 + bw + 8, r3 + 40, bw, 36, "btn_restore");
    hint(x0 + 14, r3 + 82, cw - 28, 40, "hint_clean");
    add_card(xr, r3, cw, 126, tr("card_cdrsettings"));
    add_button(kRegionSecondaryButton, kCmdOptimize, xr + 14, r3 + 40, cw - 28, 36, "btn_optimize");
    hint(xr + 14, r3 + 82, cw - 28, 40, "hint_settings");
}

void layout_cloud(float x0, float y0, float pw) {
    const float c2 = y0 + 94, c3 = y0 + 258;
    const std::u16string& status = signature_status_text();
    add_card(x0, y0, pw, 82, tr("card_sigs"));
    add_region(kRegionNote, 0, x0 + 18, y0 + 46, pw - 36, 22, status.empty() ? tr("cloud_loading") : status);
    add_card(x0, c2, pw, 152, tr("card_cloudop"));
    add_button(kRegionSecondaryButton, kCmdUpdate, x0 + 16, c2 + 48, pw - 32, 40, "btn_update");
    add_button(kRegionPrimaryButton, kCmdSubmit, x0 + 16, c2 + 98, pw - 32, 42, "btn_submit");
    add_card(x0, c3, pw, 106, tr("card_network"));
    // Decided at every layout, so the label follows the switch on the next paint.
    add_button(kRegionSecondaryButton, kCmdNetwork, x0 + 16, c3 + 48, pw - 32, 44, network_on() ? "net_on" : "net_off");
}

void layout_about(float x0, float y0, float pw) {
    const float a2 = y0 + 116, a3 = y0 + 214;
    add_card(x0, y0, pw, 104, u"");
    add_region(kRegionTitle, 0, x0 + 24, y0 + 16, 420, 36, tr("brand_title"));
    add_region(kRegionSubtitle, 0, x0 + 24, y0 + 58, 800, 22, tr("brand_subtitle"));
    add_card(x0, a2, pw, 86, tr("card_site"));
    add_button(kRegionSecondaryButton, kCmdSite, x0 + 16, a2 + 38, pw - 32, 40, "btn_site");

    // Chip flow: count the rows first (the card's height depends on them), then place.
    struct Chip {
        int32_t id;
        std::u16string_view name;
        float width;
    };
    std::vector<Chip> chips;
    for (const Language& lang : language_list()) {
        if (lang.id == kLanguageEnd) break;
        chips.push_back({lang.id, lang.name, measure_text_width(lang.name, TextFormatId::Chip) + 26});
    }
    const float start = x0 + 16, limit = start + pw - 32;
    int32_t rows = 1;
    float x = start;
    for (const Chip& c : chips) {
        if (x + c.width > limit && x > start) {
            x = start;
            rows += 1;
        }
        x += c.width + 8;
    }
    add_card(x0, a3, pw, float(rows) * 38 + 56, tr("lbl_language"));
    x = start;
    float y = a3 + 44;
    const int32_t current = current_language();
    for (size_t i = 0; i < chips.size(); ++i) {
        const Chip& c = chips[i];
        if (x + c.width > limit && x > start) {
            x = start;
            y += 38;
        }
        add_region(kRegionLanguageChip, kLanguageChipIdBase + uint32_t(i), x, y, c.width, 30, std::u16string(c.name),
                   c.id == current);
        x += c.width + 8;
    }

    const float a4 = a3 + float(rows) * 38 + 68;
    add_card(x0, a4, pw, 138, tr("card_safety"));
    static constexpr std::string_view kSafety[] = {"safety_1", "safety_2", "safety_3", "safety_4"};
    for (int k = 0; k < 4; ++k)
        add_region(kRegionNote, 0, x0 + 18, a4 + 44 + 22 * float(k), pw - 36, 20, strip_leading_emoji(tr(kSafety[k])));
}

float report_line_width() { return layout().report_area.w - 24; }

}  // namespace

Layout& layout() {
    static Layout l;
    return l;
}

LayoutHooks& layout_hooks() {
    static LayoutHooks hooks;
    return hooks;
}

void build_layout() {
    Layout& l = layout();
    l.regions.clear();
    l.cards.clear();
    AppState& s = app_state();
    s.hover_id = -1;
    if (s.client_width < 100 || s.client_height < 100) return;
    if (int32_t(s.current_tab) < 0 || int32_t(s.current_tab) >= kTabCount) s.current_tab = Tab::Diagnose;
    const float w = s.client_width, h = s.client_height;

    static constexpr std::string_view kTabKeys[] = {"tab_diag", "tab_fix", "tab_cloud", "tab_about"};
    float x = 20;
    for (int32_t i = 0; i < kTabCount; ++i) {
        std::u16string label = strip_leading_emoji(tr(kTabKeys[i]));
        const float width = measure_text_width(label, TextFormatId::Tab) + 34;
        add_region(kRegionTab, kTabIdBase + uint32_t(i), x, 72, width, 38, std::move(label), Tab(i) == s.current_tab);
        x += width + 6;
    }

    l.report_header = {20, h - 202, w - 40, 30};
    l.report_area = {20, h - 172, w - 40, 120};
    l.status_bar = {20, h - 44, w - 40, 30};
    add_button(kRegionSecondaryButton, kCmdClearReport, w - 132, h - 198, 92, 22, "log_clear");
    add_button(kRegionSecondaryButton, kCmdCopyReport, w - 232, h - 198, 96, 22, "log_copy");

    const float x0 = 20, y0 = 124, pw = w - 40;
    switch (s.current_tab) {
        case Tab::Diagnose: layout_diagnose(x0, y0, pw); break;
        case Tab::Fix: layout_fix(x0, y0, pw); break;
        case Tab::Cloud: layout_cloud(x0, y0, pw); break;
        case Tab::About: layout_about(x0, y0, pw); break;
    }

    // Hover belongs to the layout just built: after a page switch the mouse may rest on a
    // button that was not there before.
    if (s.mouse_inside) {
        const Region* r = hit_test(s.mouse_x, s.mouse_y);
        s.hover_id = r ? int32_t(r->id) : -1;
    }
}

const Region* hit_test(float x, float y) {
    const Layout& l = layout();
    for (auto it = l.regions.rbegin(); it != l.regions.rend(); ++it) {
        if (is_clickable(it->kind) && x >= it->x && x <= it->x + it->w && y >= it->y && y <= it->y + it->h)
            return &*it;
    }
    return nullptr;
}

std::u16string strip_leading_emoji(std::u16string_view text) {
    size_t i = 0;
    while (text.size() - i >= 2 && is_high_surrogate(text[i])) {
        if (code_point_of_pair(text[i], text[i + 1]) < 0x1F000) break;
        i += 2;
    }
    while (i < text.size() && (text[i] == 0xFE0F || text[i] == 0x200D)) ++i;
    while (i < text.size() && text[i] == u' ') ++i;
    return std::u16string(text.substr(i));
}

float measure_text_width(std::u16string_view text, TextFormatId format) {
    auto fn = layout_hooks().text_width;
    if (text.empty() || !fn) return 0;
    const float w = fn(text, format);
    return w < 0 ? 60.0f : w;
}

float line_height(std::u16string_view line, float width) {
    auto fn = layout_hooks().report_text_height;
    if (line.empty() || !fn) return kMinLineHeight;
    const float h = fn(line, width);
    if (h < 0) return kMinLineHeight;
    return std::max(kMinLineHeight, h + 3);
}

namespace {

// first_visible_line, keeping the heights it measured: newest_heights[k] is the height of line
// n - 1 - k. The slots of the same paint reuse them instead of laying the lines out twice.
int32_t first_visible_measured(std::vector<float>* newest_heights) {
    const std::vector<ReportLine>& lines = report_lines();
    const int32_t n = int32_t(lines.size());
    if (n == 0) return 0;
    const Rect& area = layout().report_area;
    const float space = area.h - 14, width = report_line_width();
    int32_t i = n - 1;
    float sum = 0;
    while (i >= 1) {
        const float h = line_height(lines[size_t(i)].text, width);
        if (newest_heights) newest_heights->push_back(h);
        sum += h;
        if (sum > space) {
            i += 1;
            break;
        }
        i -= 1;
    }
    // The newest line alone is taller than the area: show it anyway, clipped.
    if (i == n) i = n - 1;
    return std::max(0, i - std::max(0, app_state().report_scroll));
}

}  // namespace

int32_t first_visible_line() { return first_visible_measured(nullptr); }

int32_t line_at_y(float y) {
    const Rect& area = layout().report_area;
    if (area.w < 10 || y < area.y || y > area.y + area.h) return -1;
    const std::vector<ReportLine>& lines = report_lines();
    const int32_t n = int32_t(lines.size());
    int32_t i = first_visible_line();
    if (i >= n) return -1;
    const float width = report_line_width();
    float top = area.y + 8;
    for (;;) {
        top += line_height(lines[size_t(i)].text, width);
        if (top > y) return i;
        if (++i >= n) return -1;
    }
}

std::vector<ReportSlot> visible_report_slots() {
    std::vector<ReportSlot> slots;
    const Rect& area = layout().report_area;
    const std::vector<ReportLine>& lines = report_lines();
    const int32_t n = int32_t(lines.size());
    std::vector<float> newest_heights;
    const int32_t first = first_visible_measured(&newest_heights);
    const float width = report_line_width(), limit = area.y + area.h - 6;
    float y = area.y + 8;
    for (int32_t i = first; i < n; ++i) {
        const size_t k = size_t(n - 1 - i);
        const float h = k < newest_heights.size() ? newest_heights[k] : line_height(lines[size_t(i)].text, width);
        const float bottom = y + h;
        if (bottom > limit && i != first) break;
        slots.push_back({i, y, bottom});
        y = bottom;
    }
    return slots;
}

SelectionRange report_selection() {
    const AppState& s = app_state();
    if (s.selection_anchor < 0) return {};
    SelectionRange r{std::min(s.selection_anchor, s.selection_end), std::max(s.selection_anchor, s.selection_end)};
    if (r.lo < 0) return {};
    return r;
}

bool status_is_warning(std::u16string_view text) {
    return !text.empty() && (text[0] == 0x26A0 || text[0] == u'[');
}
