#include "app/layout.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include "app/report_view.h"
#include "cloud/signature_db.h"
#include "common/text.h"
#include "common/utf8.h"
#include "diagnosis/last_capture.h"
#include "i18n/preferences.h"
#include "i18n/strings.h"
#include "target/instances.h"

namespace {

// ---- Geometry, in logical units.
constexpr float kMargin = 20;            // window edge to the page, the report and the status bar
constexpr float kTabsTop = 72, kTabsHeight = 38, kTabGap = 6, kTabPadding = 34;
constexpr float kPageTop = 124;
constexpr float kCardGap = 12;           // between cards, and between the page and the report
constexpr float kCardInset = 16;         // card edge to its content, left and right
constexpr float kCardBottom = 14;        // last content to the card's bottom edge
constexpr float kTitleLeft = 28;         // card edge to its title, after the title's bar
constexpr float kTitleTop = 8, kTitleHeight = 28;
constexpr float kBandButtonTop = 10, kBandButtonHeight = 30;
constexpr float kButtonPadding = 12;     // button edge to its label, left and right
constexpr float kButtonLinePadding = 6;  // above and below a wrapped label
constexpr float kLabelInsetY = 1;        // button edge to its label's box, above and below
constexpr float kButtonGap = 8;
constexpr float kRowPitch = 38, kRowHeight = 34;   // instance rows and chip rows
constexpr float kChipPadding = 26, kChipGap = 8, kChipHeight = 30;
constexpr float kReportHeaderHeight = 34;
constexpr float kReportButtonTop = 5, kReportButtonHeight = 24;   // in the report's header
constexpr float kReportBottom = 52;      // client bottom to the report area's bottom
constexpr float kStatusBottom = 44, kStatusHeight = 30;
constexpr int kAdviceLines = 3;          // the verdict card's advice; the report has all of it

// A line's height when nothing can measure it.
float unmeasured_line_height(TextFormatId format) { return format_look(format).size * 1.35f; }

// Height of a text in a format at a width, with a stand-in when it cannot be measured.
float text_height(std::u16string_view text, TextFormatId format, float width) {
    const float h = measure_text_height(text, format, width);
    return h < 0 ? unmeasured_line_height(format) : h;
}

bool fits_on_one_line(std::u16string_view text, TextFormatId format, float width) {
    return measure_text_width(text, format) <= width + 0.01f;
}

// The longest start of a text, cut after a word and ended by an ellipsis, that wraps into at
// most `lines` lines at the width; the whole text when it does.
std::u16string within_lines(const std::u16string& text, TextFormatId format, float width, int lines) {
    const float line = text_height(u"Ag", format, width);
    const float limit = line * float(lines) + line * 0.5f;
    if (text_height(text, format, width) <= limit) return text;
    std::vector<size_t> cuts;   // after each word
    for (size_t i = 1; i < text.size(); ++i)
        if (text[i] == u' ' && text[i - 1] != u' ') cuts.push_back(i);
    size_t lo = 0, hi = cuts.size();   // cuts[0..lo) fit; find the last that does
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (text_height(text.substr(0, cuts[mid]) + u"\u2026", format, width) <= limit) lo = mid + 1;
        else hi = mid;
    }
    if (lo == 0) return u"\u2026";
    return text.substr(0, cuts[lo - 1]) + u"\u2026";
}

Ink severity_ink(std::u16string_view severity) {
    switch (severity_level(severity)) {
        case SeverityLevel::High: return Ink::Danger;
        case SeverityLevel::Medium: return Ink::Warning;
        case SeverityLevel::Other: break;
    }
    return Ink::Normal;
}

std::string_view confidence_key(Confidence c) {
    switch (c) {
        case Confidence::High: return "confidence_high";
        case Confidence::Medium: return "confidence_medium";
        case Confidence::Low: break;
    }
    return "confidence_low";
}

// A verdict as long as the card has to make room for: the minimum window is sized with it.
const Verdict& sizing_verdict() {
    static const Verdict v{u"Could not classify automatically", u"high",
                           u"Your default printer is most likely a network printer or offline - the No.1 cause of "
                           u"slow startup and random freezes in CDR. Too many system fonts, or a corrupted font. "
                           u"Uninstall unused fonts (especially bundled font packs), or check recently installed "
                           u"fonts. Temporarily move its .cpg file out of the Plugins folder to verify.",
                           u"System-level wait (submit to analyze further)", Confidence::Medium, u"00:00:00"};
    return v;
}

struct ButtonSpec {
    CommandId command;
    std::string_view key;
    float min_width = 0;   // the button's width before labels were measured
};

enum class RowAlign { Fill, Right };

struct CardFrame {
    size_t first_region;
    float x, y, w;
};

// One pass over the window. The code that places a region also answers a click on it: the
// click to answer (a region of the last layout) comes in, what it did goes out.
struct Ui {
    Layout& out;
    AppState& state;
    RegionId clicked;
    const Verdict* verdict_shown = nullptr;   // sizing: a stand-in for the last verdict
    ClickOutcome outcome;

    bool busy() const { return state.running_command.has_value(); }

    // Adds a region; the reference holds until the next one is added.
    Region& place(RegionKind kind, RegionId id, const Rect& at, std::u16string label, TextFormatId format,
                  std::string_view name) {
        Region r;
        r.kind = kind;
        r.id = id;
        r.x = at.x;
        r.y = at.y;
        r.w = at.w;
        r.h = at.h;
        r.label = std::move(label);
        r.format = format;
        r.name = name;
        out.regions.push_back(std::move(r));
        return out.regions.back();
    }

    // Whether this pass answers a click on the region: only when it is the one clicked, and not
    // while it waits for the running action (then the status line says why).
    bool answers(const Region& r, ClickOutcome effect) {
        if (r.id != clicked) return false;
        if (r.state != RegionState::Normal) {
            outcome = {ClickEffect::Busy};
            state.status_text = tr("status_busy");
            state.busy_notice = true;
            return false;
        }
        outcome = effect;
        return true;
    }

    // A text at (x, y), at most w wide; returns its height (at least min_h). It is one line in
    // its format when it fits and its format does not wrap; otherwise it wraps in the wrapping
    // form of its format.
    float text(float x, float y, float w, std::u16string label, TextFormatId format, Ink ink,
               std::string_view name, float min_h = 0) {
        if (!format_wraps(format) && !fits_on_one_line(label, format, w)) format = wrapped_form(format);
        const float h = std::max(min_h, text_height(label, format, w));
        place(RegionKind::Text, {}, {x, y, w, h}, std::move(label), format, name).ink = ink;
        return h;
    }

    bool button(CommandId command, std::u16string label, const Rect& at, RegionKind kind, TextFormatId format,
                std::string_view name) {
        Region& r = place(kind, command_region(command), at, std::move(label), format, name);
        if (state.running_command == command) r.state = RegionState::Busy;
        else if (busy() && !command_runs_while_busy(command)) r.state = RegionState::Disabled;
        return answers(r, {ClickEffect::Command, command});
    }

    // Buttons side by side between left and right at y, at least h high; returns the row's
    // height. Each wants its label's width plus padding, and at least its minimum width; a row
    // that fills is shared out. When the wishes do not fit, the row is shared in proportion
    // to the labels, and a label that still does not fit wraps inside a taller button.
    float button_row(std::span<const ButtonSpec> buttons, RegionKind kind, float left, float right, float y,
                     float h, RowAlign align) {
        const size_t n = buttons.size();
        if (n == 0) return 0;
        const bool large = kind == RegionKind::PrimaryButton && h >= 50;
        const TextFormatId line_format = large ? TextFormatId::LargeButton : TextFormatId::Button;
        const float room = right - left - kButtonGap * float(n - 1);
        std::vector<std::u16string> labels;
        std::vector<float> need(n), want(n), width(n);
        float need_sum = 0, want_sum = 0;
        for (size_t i = 0; i < n; ++i) {
            labels.push_back(strip_leading_emoji(tr(buttons[i].key)));
            need[i] = measure_text_width(labels[i], line_format) + 2 * kButtonPadding;
            const float least = align == RowAlign::Fill ? room / float(n) : buttons[i].min_width;
            want[i] = std::max(need[i], least);
            need_sum += need[i];
            want_sum += want[i];
        }
        for (size_t i = 0; i < n; ++i) {
            if (want_sum <= room + 0.01f && align == RowAlign::Right) width[i] = want[i];
            else if (want_sum <= room + 0.01f) width[i] = want[i] * room / want_sum;
            else if (need_sum <= room)
                width[i] = need[i] + (want[i] - need[i]) * (room - need_sum) / (want_sum - need_sum);
            else width[i] = room * need[i] / need_sum;
        }
        std::vector<TextFormatId> formats(n, line_format);
        float row_h = h;
        for (size_t i = 0; i < n; ++i) {
            const float label_w = width[i] - 2 * kButtonPadding;
            if (fits_on_one_line(labels[i], line_format, label_w)) {
                row_h = std::max(row_h, text_height(labels[i], line_format, label_w) + 2 * kLabelInsetY);
            } else {
                formats[i] = wrapped_form(line_format);
                row_h = std::max(row_h, text_height(labels[i], formats[i], label_w) + 2 * kButtonLinePadding);
            }
        }
        float x = left;
        if (align == RowAlign::Right) {
            float total = kButtonGap * float(n - 1);
            for (float w : width) total += w;
            x = right - total;
        }
        for (size_t i = 0; i < n; ++i) {
            button(buttons[i].command, std::move(labels[i]), {x, y, width[i], row_h}, kind, formats[i], buttons[i].key);
            x += width[i] + kButtonGap;
        }
        return row_h;
    }

    // Buttons that share the card's inner width between them.
    float card_buttons(const CardFrame& c, std::span<const ButtonSpec> buttons, RegionKind kind, float y, float h) {
        return button_row(buttons, kind, c.x + kCardInset, c.x + c.w - kCardInset, y, h, RowAlign::Fill);
    }

    // The width a right-aligned row of buttons takes when it fits.
    float button_row_width(std::span<const ButtonSpec> buttons) const {
        float total = 0;
        for (const ButtonSpec& b : buttons)
            total += std::max(b.min_width, measure_text_width(strip_leading_emoji(tr(b.key)), TextFormatId::Button) +
                                               2 * kButtonPadding);
        return total + kButtonGap * float(buttons.empty() ? 0 : buttons.size() - 1);
    }

    bool tab(Tab t, std::u16string label, const Rect& at, bool selected) {
        Region& r = place(RegionKind::Tab, tab_region(t), at, std::move(label), TextFormatId::Tab, "tab");
        r.selected = selected;
        return answers(r, {ClickEffect::Tab});
    }

    // The selected instance is the target of the running action: rows wait while it runs.
    bool instance_row(int32_t position, std::u16string label, const Rect& at, bool selected) {
        Region& r = place(RegionKind::InstanceRow, instance_region(position), at, std::move(label), TextFormatId::Body,
                          "instance");
        r.selected = selected;
        if (busy()) r.state = RegionState::Disabled;
        return answers(r, {ClickEffect::Instance});
    }

    bool chip(int32_t position, std::u16string label, const Rect& at, bool selected) {
        Region& r = place(RegionKind::LanguageChip, language_region(position), at, std::move(label), TextFormatId::Chip,
                          "language");
        r.selected = selected;
        return answers(r, {ClickEffect::Language});
    }

    CardFrame begin_card(float x, float y, float w) const { return {out.regions.size(), x, y, w}; }

    // Adds the card down to its content's bottom and keeps the card's regions (from its first
    // up to region_end) inside it; returns the card's bottom edge.
    float end_card(const CardFrame& c, float content_bottom, std::u16string title, Ink mark = Ink::Normal,
                   size_t region_end = SIZE_MAX) {
        const float bottom = content_bottom + kCardBottom;
        Card card{c.x, c.y, c.w, bottom - c.y, std::move(title), mark};
        for (size_t i = c.first_region; i < std::min(region_end, out.regions.size()); ++i)
            out.regions[i].bounds = card.rect();
        out.cards.push_back(std::move(card));
        return bottom;
    }

    // The width the buttons and the note at the right end of a title band take.
    float band_side_width(std::span<const ButtonSpec> buttons, std::u16string_view note) const {
        float side = button_row_width(buttons);
        if (!note.empty()) side += measure_text_width(note, TextFormatId::Note) + (buttons.empty() ? 0 : kButtonGap);
        return side;
    }

    // A card's title band: the title at the left and, when they fit beside it, buttons and a
    // note at the right end; else these take rows of their own below the title. Returns where
    // the card's content starts.
    float title_band(const CardFrame& c, std::u16string title, Ink ink, std::span<const ButtonSpec> buttons,
                     std::u16string note, std::string_view title_name, std::string_view note_name = "") {
        const float left = c.x + kTitleLeft, right = c.x + c.w - kCardInset, top = c.y + kTitleTop;
        const bool has_side = !buttons.empty() || !note.empty();
        const float side = band_side_width(buttons, note);
        const float beside = has_side ? side + kButtonGap * 1.5f : 0;
        if (fits_on_one_line(title, TextFormatId::CardTitle, right - left - beside)) {
            text(left, top, right - left - beside, std::move(title), TextFormatId::CardTitle, ink, title_name,
                 kTitleHeight);
            float bottom = top + kTitleHeight + 2;
            float x = right;
            if (!buttons.empty()) {
                const float w = button_row_width(buttons);
                button_row(buttons, RegionKind::SecondaryButton, right - w, right, c.y + kBandButtonTop,
                           kBandButtonHeight, RowAlign::Right);
                bottom = c.y + kBandButtonTop + kBandButtonHeight;
                x = right - w - kButtonGap;
            }
            if (!note.empty()) {
                const float w = measure_text_width(note, TextFormatId::Note);
                text(x - w, top, w, std::move(note), TextFormatId::Note, Ink::Muted, note_name, kTitleHeight);
            }
            return bottom + 6;
        }
        float y = top + text(left, top, right - left, std::move(title), TextFormatId::CardTitle, ink, title_name,
                             kTitleHeight) + 4;
        if (!note.empty()) y += text(c.x + kCardInset, y, c.w - 2 * kCardInset, std::move(note), TextFormatId::Note,
                                     Ink::Muted, note_name) + 4;
        if (!buttons.empty())
            y += button_row(buttons, RegionKind::SecondaryButton, c.x + kCardInset, right, y, kBandButtonHeight,
                            RowAlign::Right);
        return y + 6;
    }
};

std::u16string instance_label(const CdrInstance& inst) {
    return u"PID " + u16_decimal(inst.pid) + u"    v" + (inst.version.empty() ? u"(unknown)" : inst.version);
}

bool network_on() {
    auto fn = layout_hooks().network_enabled;
    return fn ? fn() : true;
}

float header(Ui& ui, float w) {
    const size_t first = ui.out.regions.size();
    // The logo tile (drawn by the renderer) spans 20..50 across and 12..42 down.
    const std::u16string& name = tr("brand_title");
    const float name_x = 60, name_w = measure_text_width(name, TextFormatId::Brand);
    ui.text(name_x, 12, name_w, name, TextFormatId::Brand, Ink::Normal, "brand_title", 30);
    const float sub_x = name_x + name_w + 10;
    ui.text(sub_x, 12, std::max(0.0f, w - kMargin - sub_x), tr("brand_subtitle"), TextFormatId::Header, Ink::Muted,
            "brand_subtitle", 30);
    ui.out.header = {0, 0, w, 60};
    for (size_t i = first; i < ui.out.regions.size(); ++i) ui.out.regions[i].bounds = ui.out.header;
    return 60;
}

void tabs(Ui& ui, float w) {
    static constexpr std::string_view kTabKeys[] = {"tab_diag", "tab_fix", "tab_cloud", "tab_about"};
    const size_t first = ui.out.regions.size();
    float x = kMargin;
    for (int32_t i = 0; i < kTabCount; ++i) {
        std::u16string label = strip_leading_emoji(tr(kTabKeys[i]));
        const float width = measure_text_width(label, TextFormatId::Tab) + kTabPadding;
        if (ui.tab(Tab(i), std::move(label), {x, kTabsTop, width, kTabsHeight}, Tab(i) == ui.state.current_tab))
            ui.state.current_tab = Tab(i);
        x += width + kTabGap;
    }
    const Rect strip{kMargin, kTabsTop, std::max(w - 2 * kMargin, x - kTabGap - kMargin), kTabsHeight};
    for (size_t i = first; i < ui.out.regions.size(); ++i) ui.out.regions[i].bounds = strip;
}

// ---- Diagnose page

float verdict_card(Ui& ui, float x0, float y0, float pw) {
    const CardFrame card = ui.begin_card(x0, y0, pw);
    const float left = x0 + kCardInset, w = pw - 2 * kCardInset;
    const std::optional<Verdict>& last = last_verdict();
    const Verdict* v = ui.verdict_shown ? ui.verdict_shown : last ? &*last : nullptr;
    if (!v) {
        float y = ui.title_band(card, tr("card_verdict"), Ink::Normal, {}, {}, "card_verdict");
        y += ui.text(left, y, w, tr("verdict_none"), TextFormatId::Note, Ink::Normal, "verdict_none", 20) + 2;
        y += ui.text(left, y, w, strip_leading_emoji(tr("diag_hint")), TextFormatId::Hint, Ink::Muted, "diag_hint");
        return ui.end_card(card, y, tr("card_verdict"));
    }
    // The verdict's headline is the card's title, in the colour of its severity.
    const Ink ink = severity_ink(v->severity);
    float y = ui.title_band(card, v->title, ink, {}, fill_marks(tr("verdict_time"), {{u"time", v->captured_at}}),
                            "verdict_title", "verdict_time");
    y += ui.text(left, y, w, within_lines(v->advice, TextFormatId::Paragraph, w, kAdviceLines), TextFormatId::Paragraph,
                 Ink::Normal, "verdict_advice") + 6;
    // Confidence and suspect on one line when both fit, else one under the other.
    std::u16string confidence = fill_marks(tr("verdict_confidence"), {{u"level", tr(confidence_key(v->confidence))}});
    const float conf_w = std::min(w, measure_text_width(confidence, TextFormatId::Note));
    const float conf_h = ui.text(left, y, conf_w, std::move(confidence), TextFormatId::Note, Ink::Muted,
                                 "verdict_confidence", 20);
    if (!v->suspect.empty()) {
        std::u16string suspect = fill_marks(tr("verdict_suspect"), {{u"module", v->suspect}});
        const float gap = 24, suspect_w = measure_text_width(suspect, TextFormatId::Note);
        if (conf_w + gap + suspect_w <= w) {
            ui.text(left + conf_w + gap, y, suspect_w, std::move(suspect), TextFormatId::Note, Ink::Muted,
                    "verdict_suspect", 20);
            y += conf_h;
        } else {
            y += conf_h + 2;
            y += ui.text(left, y, w, std::move(suspect), TextFormatId::Note, Ink::Muted, "verdict_suspect", 20);
        }
    } else {
        y += conf_h;
    }
    return ui.end_card(card, y, v->title, ink);
}

float diagnose_page(Ui& ui, float x0, float y0, float pw) {
    const std::vector<CdrInstance>& instances = instance_list();
    const int32_t n = int32_t(instances.size());
    CardFrame card = ui.begin_card(x0, y0, pw);
    static constexpr ButtonSpec kInstanceButtons[] = {{CommandId::Refresh, "btn_refresh", 88},
                                                      {CommandId::Dashboard, "btn_dashboard", 108}};
    float y = ui.title_band(card, tr("card_cdr_instance"), Ink::Normal, kInstanceButtons, {}, "card_cdr_instance");
    int32_t& selected = selected_instance_index();
    for (int32_t i = 0; i < n; ++i) {
        if (ui.instance_row(i, instance_label(instances[size_t(i)]), {x0 + 14, y, pw - 28, kRowHeight}, i == selected))
            selected = i;
        y += kRowPitch;
    }
    if (n == 0) {
        ui.text(x0 + 18, y + 4, pw - 36, u"No running CorelDRAW detected", TextFormatId::Note, Ink::Muted,
                "no_instance", 30);
        y += kRowPitch;
    }
    float bottom = ui.end_card(card, y, tr("card_cdr_instance"));

    card = ui.begin_card(x0, bottom + kCardGap, pw);
    // The watch's label says whether it runs and how to stop it; the button is as wide as the
    // longer of its labels, so it stays where it was clicked.
    float watch_w = 0;
    for (const char* key : {"btn_watch", "btn_watch_stop", "btn_watch_stopping"})
        watch_w = std::max(watch_w, measure_text_width(strip_leading_emoji(tr(key)), TextFormatId::Button));
    watch_w += 2 * kButtonPadding;
    const char* const watch_key =
        ui.state.watch_stopping ? "btn_watch_stopping" : ui.state.watching ? "btn_watch_stop" : "btn_watch";
    const ButtonSpec watch_and_dump[] = {
        {CommandId::Watch, watch_key, watch_w},
        {CommandId::SaveDump, "btn_save_dump"}};
    y = ui.title_band(card, tr("card_diagnose"), Ink::Normal, watch_and_dump, {}, "card_diagnose");
    static constexpr ButtonSpec kCapture[] = {{CommandId::Capture, "btn_capture"}};
    // A little lower than the other large buttons: the watch's buttons in the title band take room.
    y += ui.card_buttons(card, kCapture, RegionKind::PrimaryButton, y, 52);
    bottom = ui.end_card(card, y, tr("card_diagnose"));

    return verdict_card(ui, x0, bottom + kCardGap, pw);
}

// ---- Fix page

struct ToolCard {
    std::string_view title;
    std::span<const ButtonSpec> buttons;
    std::string_view hint;
};

// A card of the Fix page: its buttons under the title, its hint under them. Returns the
// content's bottom; the card itself is added by the row, as tall as the row's tallest.
float tool_card_content(Ui& ui, const CardFrame& c, const ToolCard& tool, RegionKind kind, float button_h) {
    float y = ui.title_band(c, tr(tool.title), Ink::Normal, {}, {}, tool.title);
    y += ui.card_buttons(c, tool.buttons, kind, y, button_h) + 6;
    y += ui.text(c.x + kCardInset, y, c.w - 2 * kCardInset, strip_leading_emoji(tr(tool.hint)), TextFormatId::Hint,
                 Ink::Muted, tool.hint);
    return y;
}

float fix_page(Ui& ui, float x0, float y0, float pw) {
    static constexpr ButtonSpec kSlim[] = {{CommandId::Slim, "btn_slim"}};
    static constexpr ButtonSpec kScan[] = {{CommandId::Scan, "btn_scan"}};
    static constexpr ButtonSpec kPrinter[] = {{CommandId::Printer, "btn_printer"}};
    static constexpr ButtonSpec kCleanup[] = {{CommandId::Clean, "btn_clean"}, {CommandId::Restore, "btn_restore"}};
    static constexpr ButtonSpec kSettings[] = {{CommandId::Optimize, "btn_optimize"}};
    const ToolCard slim{"card_fileslim", kSlim, "hint_slim"};
    const ToolCard grid[2][2] = {
        {{"card_scan", kScan, "hint_scan"}, {"card_printer", kPrinter, "hint_printer"}},
        {{"card_cleanup", kCleanup, "hint_clean"}, {"card_cdrsettings", kSettings, "hint_settings"}}};

    const CardFrame slim_card = ui.begin_card(x0, y0, pw);
    float bottom = ui.end_card(slim_card, tool_card_content(ui, slim_card, slim, RegionKind::PrimaryButton, 58),
                               tr(slim.title));
    // Two columns; the cards of a row are as tall as the taller one.
    const float cw = (pw - kCardGap) * 0.5f;
    for (const auto& row : grid) {
        const float y = bottom + kCardGap;
        const CardFrame left = ui.begin_card(x0, y, cw);
        const float left_bottom = tool_card_content(ui, left, row[0], RegionKind::SecondaryButton, 36);
        const CardFrame right = ui.begin_card(x0 + cw + kCardGap, y, cw);
        const float right_bottom = tool_card_content(ui, right, row[1], RegionKind::SecondaryButton, 36);
        const float content_bottom = std::max(left_bottom, right_bottom);
        ui.end_card(left, content_bottom, tr(row[0].title), Ink::Normal, right.first_region);
        bottom = ui.end_card(right, content_bottom, tr(row[1].title));
    }
    return bottom;
}

// ---- Cloud page

float cloud_page(Ui& ui, float x0, float y0, float pw) {
    CardFrame card = ui.begin_card(x0, y0, pw);
    float y = ui.title_band(card, tr("card_sigs"), Ink::Normal, {}, {}, "card_sigs");
    const std::u16string& status = signature_status_text();
    y += ui.text(x0 + 18, y, pw - 36, status.empty() ? tr("cloud_loading") : status, TextFormatId::Note, Ink::Muted,
                 "signature_status", 22);
    float bottom = ui.end_card(card, y, tr("card_sigs"));

    card = ui.begin_card(x0, bottom + kCardGap, pw);
    y = ui.title_band(card, tr("card_cloudop"), Ink::Normal, {}, {}, "card_cloudop");
    static constexpr ButtonSpec kUpdate[] = {{CommandId::Update, "btn_update"}};
    static constexpr ButtonSpec kSubmit[] = {{CommandId::Submit, "btn_submit"}};
    y += ui.card_buttons(card, kUpdate, RegionKind::SecondaryButton, y, 40) + 10;
    y += ui.card_buttons(card, kSubmit, RegionKind::PrimaryButton, y, 42);
    bottom = ui.end_card(card, y, tr("card_cloudop"));

    card = ui.begin_card(x0, bottom + kCardGap, pw);
    y = ui.title_band(card, tr("card_network"), Ink::Normal, {}, {}, "card_network");
    // Decided at every layout, so the label follows the switch on the next paint.
    static constexpr ButtonSpec kNetworkOn[] = {{CommandId::Network, "net_on"}};
    static constexpr ButtonSpec kNetworkOff[] = {{CommandId::Network, "net_off"}};
    y += ui.card_buttons(card, network_on() ? kNetworkOn : kNetworkOff, RegionKind::SecondaryButton, y, 44);
    return ui.end_card(card, y, tr("card_network"));
}

// ---- About page

float about_page(Ui& ui, float x0, float y0, float pw) {
    CardFrame card = ui.begin_card(x0, y0, pw);
    float y = y0 + 16;
    y += ui.text(x0 + 24, y, pw - 48, tr("brand_title"), TextFormatId::Title, Ink::Normal, "brand_title", 34) + 2;
    y += ui.text(x0 + 24, y, pw - 48, tr("brand_subtitle"), TextFormatId::Note, Ink::Muted, "brand_subtitle", 22);
    float bottom = ui.end_card(card, y, u"");

    card = ui.begin_card(x0, bottom + kCardGap, pw);
    y = ui.title_band(card, tr("card_site"), Ink::Normal, {}, {}, "card_site");
    static constexpr ButtonSpec kSite[] = {{CommandId::Site, "btn_site"}};
    y += ui.card_buttons(card, kSite, RegionKind::SecondaryButton, y, 40);
    bottom = ui.end_card(card, y, tr("card_site"));

    // Language chips flow in rows.
    card = ui.begin_card(x0, bottom + kCardGap, pw);
    y = ui.title_band(card, tr("lbl_language"), Ink::Normal, {}, {}, "lbl_language");
    const float start = x0 + kCardInset, limit = start + pw - 2 * kCardInset;
    float x = start;
    const int32_t current = current_language();
    int32_t position = 0;
    for (const Language& lang : language_list()) {
        if (lang.id == kLanguageEnd) break;
        const float width = measure_text_width(lang.name, TextFormatId::Chip) + kChipPadding;
        if (x + width > limit && x > start) {
            x = start;
            y += kRowPitch;
        }
        if (ui.chip(position, std::u16string(lang.name), {x, y, width, kChipHeight}, lang.id == current))
            set_language(uint32_t(language_at(position)));
        x += width + kChipGap;
        ++position;
    }
    bottom = ui.end_card(card, y + kChipHeight, tr("lbl_language"));

    card = ui.begin_card(x0, bottom + kCardGap, pw);
    y = ui.title_band(card, tr("card_safety"), Ink::Normal, {}, {}, "card_safety");
    static constexpr std::string_view kSafety[] = {"safety_1", "safety_2", "safety_3", "safety_4"};
    for (std::string_view key : kSafety)
        y += ui.text(x0 + 18, y, pw - 36, strip_leading_emoji(tr(key)), TextFormatId::Note, Ink::Muted, key, 20) + 2;
    return ui.end_card(card, y - 2, tr("card_safety"));
}

float page(Ui& ui, float x0, float y0, float pw) {
    switch (ui.state.current_tab) {
        case Tab::Fix: return fix_page(ui, x0, y0, pw);
        case Tab::Cloud: return cloud_page(ui, x0, y0, pw);
        case Tab::About: return about_page(ui, x0, y0, pw);
        case Tab::Diagnose: break;
    }
    return diagnose_page(ui, x0, y0, pw);
}

// The report panel fills what the page leaves, down to its fixed bottom, but keeps a text area
// of at least its minimum height; only a window below its minimum size lets it cover the page.
void report_panel(Ui& ui, float w, float h) {
    Layout& l = ui.out;
    const size_t first = l.regions.size();
    const float x = kMargin, pw = w - 2 * kMargin;
    const float area_bottom = h - kReportBottom;
    const float top = std::min(l.page_bottom + kCardGap, area_bottom - kMinReportAreaHeight - kReportHeaderHeight);
    const std::u16string& title = tr("report_title");
    const float title_w = std::min(measure_text_width(title, TextFormatId::CardTitle), pw * 0.5f);
    ui.text(x + kTitleLeft, top + 3, title_w, title, TextFormatId::CardTitle, Ink::Normal, "report_title",
            kReportHeaderHeight - 6);
    static constexpr ButtonSpec kReportButtons[] = {{CommandId::CopyReport, "log_copy", 96},
                                                    {CommandId::ClearReport, "log_clear", 92}};
    const float row_h = ui.button_row(kReportButtons, RegionKind::SecondaryButton,
                                      x + kTitleLeft + title_w + kButtonGap, x + pw - 8, top + kReportButtonTop,
                                      kReportButtonHeight, RowAlign::Right);
    const float header_h = std::max(kReportHeaderHeight, row_h + 2 * kReportButtonTop);
    l.report_header = {x, top, pw, header_h};
    l.report_area = {x, top + header_h, pw, std::max(0.0f, area_bottom - top - header_h)};
    for (size_t i = first; i < l.regions.size(); ++i) l.regions[i].bounds = l.report_header;
}

// The status bar: what the running action is doing (or that it is busy) while one runs, else
// the last status text, else the ready text; with a Cancel control while the action can stop.
void status_bar(Ui& ui, float w, float h) {
    AppState& s = ui.state;
    Layout& l = ui.out;
    const size_t first = l.regions.size();
    l.status_bar = {kMargin, h - kStatusBottom, w - 2 * kMargin, kStatusHeight};
    const Rect& bar = l.status_bar;
    std::u16string text;
    Ink ink = Ink::Muted;
    if (s.running_command && s.busy_notice) {
        text = s.status_text;
        ink = Ink::Warning;
    } else if (s.running_command && !s.progress_text.empty()) {
        text = s.progress_text;
    } else {
        text = s.status_text.empty() ? tr("status_ready") : s.status_text;
        if (status_is_warning(text)) ink = Ink::Warning;
    }
    float right = bar.right() - 14;
    if (s.running_command && s.cancellable) {
        static constexpr ButtonSpec kCancel[] = {{CommandId::Cancel, "btn_cancel", 72}};
        const float cancel_w = ui.button_row_width(kCancel);
        ui.button_row(kCancel, RegionKind::SecondaryButton, bar.right() - 4 - cancel_w, bar.right() - 4, bar.y + 3, 24,
                      RowAlign::Right);
        right = bar.right() - 4 - cancel_w - kButtonGap;
    }
    // One line: a longer text is cut at the bar's end.
    const float x = bar.x + 14;
    ui.place(RegionKind::Text, {}, {x, bar.y, std::max(0.0f, right - x), bar.h}, std::move(text), TextFormatId::Status,
             "status")
        .ink = ink;
    for (size_t i = first; i < l.regions.size(); ++i) l.regions[i].bounds = bar;
}

void lay_out_window(Ui& ui) {
    Layout& l = ui.out;
    l.regions.clear();
    l.cards.clear();
    AppState& s = ui.state;
    if (s.client_width < 100 || s.client_height < 100) return;
    if (int32_t(s.current_tab) < 0 || int32_t(s.current_tab) >= kTabCount) s.current_tab = Tab::Diagnose;
    const float w = s.client_width, h = s.client_height;
    header(ui, w);
    tabs(ui, w);
    l.page_bottom = page(ui, kMargin, kPageTop, w - 2 * kMargin);
    report_panel(ui, w, h);
    status_bar(ui, w, h);
}

// After a pass that the window keeps, the hover belongs to the layout just made (after a page
// switch the mouse may rest on a button that was not there before).
void settle_hover(AppState& s) {
    const Region* r = s.mouse_inside ? hit_test(s.mouse_x, s.mouse_y) : nullptr;
    s.hover = r ? r->id : RegionId{};
}

}  // namespace

Rect label_box(const Region& r) {
    switch (r.kind) {
        case RegionKind::SecondaryButton:
        case RegionKind::PrimaryButton:
            return {r.x + kButtonPadding, r.y + kLabelInsetY, r.w - 2 * kButtonPadding, r.h - 2 * kLabelInsetY};
        case RegionKind::InstanceRow: return {r.x + 32, r.y, r.w - 40, r.h};
        case RegionKind::Tab:
        case RegionKind::LanguageChip: return {r.x + 6, r.y, r.w - 12, r.h};
        case RegionKind::Text: break;
    }
    return r.rect();
}

Layout& layout() {
    static Layout l;
    return l;
}

void build_layout() { lay_out_click({}); }

ClickOutcome lay_out_click(RegionId clicked) {
    AppState& s = app_state();
    // The busy notice goes with the action it was about.
    if (!s.running_command && s.busy_notice) {
        s.status_text.clear();
        s.busy_notice = false;
    }
    Ui ui{layout(), s, clicked, nullptr, {}};
    lay_out_window(ui);
    settle_hover(s);
    return ui.outcome;
}

float minimum_client_height(float client_width) {
    AppState sizing = app_state();
    sizing.client_width = client_width;
    sizing.client_height = 100000;
    float page_bottom = 0;
    for (int32_t t = 0; t < kTabCount; ++t) {
        sizing.current_tab = Tab(t);
        for (const Verdict* verdict : {static_cast<const Verdict*>(nullptr), &sizing_verdict()}) {
            if (verdict && sizing.current_tab != Tab::Diagnose) continue;
            Layout scratch;
            Ui ui{scratch, sizing, {}, verdict, {}};
            lay_out_window(ui);
            page_bottom = std::max(page_bottom, scratch.page_bottom);
        }
    }
    return page_bottom + kCardGap + kReportHeaderHeight + kMinReportAreaHeight + kReportBottom;
}

const Region* hit_test(float x, float y) {
    const Layout& l = layout();
    for (auto it = l.regions.rbegin(); it != l.regions.rend(); ++it) {
        if (is_clickable(it->kind) && rect_contains(it->rect(), x, y)) return &*it;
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

bool status_is_warning(std::u16string_view text) {
    return !text.empty() && (text[0] == 0x26A0 || text[0] == u'[');
}
