// Immediate-mode drawing: every paint lays the window out again and draws it from scratch.
#include "app/render_win32.h"

#include <d2d1.h>
#include <dwrite.h>

#include <string>

#include "app/app_state.h"
#include "app/layout.h"
#include "app/text_formats_win32.h"
#include "app/text_measure_win32.h"
#include "common/win32_handles.h"
#include "i18n/strings.h"
#include "report/report_log.h"

namespace {

enum Brush {
    kBackground,
    kSurface,
    kBorder,
    kAccent,
    kAccentHover,
    kAccentTint,
    kText,
    kTextMuted,
    kOnAccent,
    kOk,
    kWarn,
    kDanger,
    kLogText,
    kHover,
    kBrushCount,
};

constexpr uint32_t kPalette[kBrushCount] = {
    0xF5F6F8, 0xFFFFFF, 0xE3E7EE, 0xE8590C, 0xCC4C08, 0xFDEEE6, 0x161A22,
    0x5C6470, 0xFFFFFF, 0x2B8A3E, 0xC86400, 0xC82332, 0x3B4350, 0xE9EDF2,
};

struct Resources {
    ComPtr<ID2D1Factory> d2d;
    ComPtr<ID2D1HwndRenderTarget> target;
    ComPtr<ID2D1SolidColorBrush> brushes[kBrushCount];
};

// Lives until the process ends: the factory is never released.
Resources& resources() {
    static Resources* r = new Resources;
    return *r;
}

ID2D1SolidColorBrush* brush(Brush b) { return resources().brushes[b].get(); }

D2D1_RECT_F rect(float l, float t, float r, float b) { return D2D1::RectF(l, t, r, b); }
D2D1_RECT_F rect_of(const Region& r) { return rect(r.x, r.y, r.x + r.w, r.y + r.h); }

void fill_round(const D2D1_RECT_F& r, float radius, Brush b) {
    if (brush(b)) resources().target->FillRoundedRectangle(D2D1::RoundedRect(r, radius, radius), brush(b));
}
void outline_round(const D2D1_RECT_F& r, float radius, Brush b, float width) {
    if (brush(b)) resources().target->DrawRoundedRectangle(D2D1::RoundedRect(r, radius, radius), brush(b), width);
}

void draw_text_in(std::u16string_view text, const D2D1_RECT_F& r, IDWriteTextFormat* format, Brush b) {
    if (text.empty() || !format || !brush(b)) return;
    resources().target->DrawText(reinterpret_cast<const WCHAR*>(text.data()), UINT32(text.size()), format, r, brush(b),
                                 D2D1_DRAW_TEXT_OPTIONS_CLIP, DWRITE_MEASURING_MODE_NATURAL);
}

void draw_text(std::u16string_view text, const D2D1_RECT_F& r, TextFormatId format, Brush b) {
    draw_text_in(text, r, text_format(format), b);
}

void draw_header() {
    const D2D1_RECT_F logo = rect(20, 12, 50, 42);
    fill_round(logo, 8, kAccent);
    const std::u16string& name = tr("brand_title");
    if (!name.empty()) draw_text(std::u16string_view(name).substr(0, 1), logo, TextFormatId::Logo, kOnAccent);
    // The right edge stays at 1010 whatever the window's width.
    draw_text(tr("brand_subtitle"), rect(60, 18.5f, 1010, 60), TextFormatId::Header, kTextMuted);
}

void draw_cards() {
    for (const Card& c : layout().cards) {
        const D2D1_RECT_F r = rect(c.x, c.y, c.x + c.w, c.y + c.h);
        fill_round(r, 10, kSurface);
        outline_round(r, 10, kBorder, 1);
        if (c.title.empty()) continue;
        fill_round(rect(c.x + 18, c.y + 15, c.x + 21.5f, c.y + 29), 2, kAccent);
        draw_text(c.title, rect(c.x + 28, c.y + 8, c.x + c.w - 16, c.y + 36), TextFormatId::CardTitle, kText);
    }
}

Brush tone_brush(LineTone tone) {
    switch (tone) {
        case LineTone::Ok: return kOk;
        case LineTone::Warning: return kWarn;
        case LineTone::Error: return kDanger;
        case LineTone::Heading: return kText;
        case LineTone::Muted: return kTextMuted;
        case LineTone::Normal: break;
    }
    return kLogText;
}

void draw_report() {
    const Layout& l = layout();
    const Rect& a = l.report_area;
    const Rect& b = l.report_header;
    if (a.w <= 10) return;
    ID2D1HwndRenderTarget* t = resources().target.get();
    // The header bar and the text area are one card.
    const D2D1_RECT_F card = rect(a.x, b.y, a.x + a.w, b.y + b.h + a.h);
    fill_round(card, 10, kSurface);
    outline_round(card, 10, kBorder, 1);
    if (brush(kAccent)) t->FillEllipse(D2D1::Ellipse(D2D1::Point2F(a.x + 16, b.y + b.h * 0.5f + 1), 3.5f, 3.5f), brush(kAccent));

    const SelectionRange sel = report_selection();
    const std::vector<ReportLine>& lines = report_lines();
    t->PushAxisAlignedClip(rect(a.x + 1, a.y, a.x + a.w - 1, a.y + a.h - 1), D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
    for (const ReportSlot& slot : visible_report_slots()) {
        if (is_selected_line(sel, slot.line) && brush(kAccentTint))
            t->FillRectangle(rect(a.x + 2, slot.top + 1, a.x + a.w - 2, slot.bottom - 1), brush(kAccentTint));
        const ReportLine& line = lines[size_t(slot.line)];
        draw_text(line.text, rect(a.x + 14, slot.top, a.x + a.w - 10, slot.bottom), TextFormatId::Report,
                  tone_brush(line.tone));
    }
    t->PopAxisAlignedClip();
}

// A label that would not keep 4 units of air on each side of the text rectangle (w - 6 wide)
// is drawn in the tight face instead.
void draw_button_label(const Region& r, const D2D1_RECT_F& inset, TextFormatId format, Brush b) {
    IDWriteTextFormat* tight = tight_button_format();
    if (!tight || measure_text_width(r.label, format) <= r.w - 6 - 8) {
        draw_text(r.label, inset, format, b);
        return;
    }
    draw_text_in(r.label, inset, tight, b);
}

void draw_region(const Region& r, bool hovered) {
    ID2D1HwndRenderTarget* t = resources().target.get();
    const D2D1_RECT_F full = rect_of(r);
    const D2D1_RECT_F inset = rect(r.x + 2, r.y, r.x + r.w - 4, r.y + r.h);
    switch (r.kind) {
        case kRegionTitle: draw_text(r.label, full, TextFormatId::Title, kText); break;
        case kRegionSubtitle: draw_text(r.label, full, TextFormatId::Note, kTextMuted); break;
        case kRegionBody: draw_text(r.label, full, TextFormatId::Body, kText); break;
        case kRegionNote: draw_text(r.label, full, TextFormatId::Note, kTextMuted); break;
        case kRegionHint: draw_text(r.label, full, TextFormatId::Hint, kTextMuted); break;
        case kRegionSecondaryButton:
            if (hovered) {
                fill_round(full, 8, kAccentTint);
                outline_round(full, 8, kAccent, 1.25f);
            } else {
                fill_round(full, 8, kSurface);
                outline_round(full, 8, kBorder, 1);
            }
            draw_button_label(r, inset, TextFormatId::Button, kText);
            break;
        case kRegionPrimaryButton:
            fill_round(full, 8, hovered ? kAccentHover : kAccent);
            draw_button_label(r, inset, r.h >= 50 ? TextFormatId::LargeButton : TextFormatId::Button, kOnAccent);
            break;
        case kRegionTab:
            if (r.selected) fill_round(full, 19, kAccent);
            else if (hovered) fill_round(full, 19, kHover);
            draw_text(r.label, full, TextFormatId::Tab, r.selected ? kOnAccent : kTextMuted);
            break;
        case kRegionInstanceRow: {
            if (r.selected) {
                fill_round(full, 8, kAccentTint);
                outline_round(full, 8, kAccent, 1.25f);
            } else if (hovered) {
                fill_round(full, 8, kHover);
            }
            const D2D1_ELLIPSE mark = D2D1::Ellipse(D2D1::Point2F(r.x + 18, r.y + r.h * 0.5f), 4.5f, 4.5f);
            if (r.selected) {
                if (brush(kAccent)) t->FillEllipse(mark, brush(kAccent));
            } else {
                if (brush(kSurface)) t->FillEllipse(mark, brush(kSurface));
                if (brush(kTextMuted)) t->DrawEllipse(mark, brush(kTextMuted), 1.5f);
            }
            draw_text(r.label, rect(r.x + 32, r.y, r.x + r.w - 8, r.y + r.h), TextFormatId::Body, kText);
            break;
        }
        case kRegionLanguageChip:
            if (r.selected) {
                fill_round(full, 15, kAccent);
            } else {
                fill_round(full, 15, kSurface);
                if (hovered) outline_round(full, 15, kAccent, 1.25f);
                else outline_round(full, 15, kBorder, 1);
            }
            draw_text(r.label, full, TextFormatId::Chip, r.selected ? kOnAccent : kText);
            break;
        default: break;
    }
}

void draw_status() {
    const std::u16string& text = app_state().status_text;
    if (text.empty()) return;
    const Rect& s = layout().status_bar;
    fill_round(rect(s.x, s.y, s.x + s.w, s.y + s.h), 15, kAccentTint);
    draw_text(text, rect(s.x + 14, s.y, s.x + s.w - 14, s.y + s.h), TextFormatId::Status,
              status_is_warning(text) ? kWarn : kTextMuted);
}

}  // namespace

void create_device_independent_resources() {
    Resources& r = resources();
    if (!r.d2d && FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), nullptr,
                                           reinterpret_cast<void**>(r.d2d.receive()))))
        r.d2d.reset();
    create_text_formats();
    install_layout_hooks();
}

void create_device_resources(HWND window) {
    Resources& r = resources();
    if (!r.d2d) return;
    RECT client{};
    GetClientRect(window, &client);
    const UINT w = UINT(client.right - client.left), h = UINT(client.bottom - client.top);
    r.target.reset();
    const D2D1_RENDER_TARGET_PROPERTIES props = D2D1::RenderTargetProperties();
    const D2D1_HWND_RENDER_TARGET_PROPERTIES hwnd_props =
        D2D1::HwndRenderTargetProperties(window, D2D1::SizeU(w ? w : 1, h ? h : 1), D2D1_PRESENT_OPTIONS_NONE);
    if (FAILED(r.d2d->CreateHwndRenderTarget(props, hwnd_props, r.target.receive()))) {
        r.target.reset();
        return;
    }
    // One drawing unit is one logical unit.
    const float dpi = app_state().dpi_f;
    r.target->SetDpi(dpi, dpi);
    for (int i = 0; i < kBrushCount; ++i) {
        const uint32_t c = kPalette[i];
        const D2D1_COLOR_F color{float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                                 float(c & 0xFF) / 255.0f, 1.0f};
        if (FAILED(r.target->CreateSolidColorBrush(color, r.brushes[i].receive()))) r.brushes[i].reset();
    }
}

void release_device_resources() {
    Resources& r = resources();
    r.target.reset();
    for (ComPtr<ID2D1SolidColorBrush>& b : r.brushes) b.reset();
}

void resize_render_target(UINT width_px, UINT height_px) {
    if (resources().target) resources().target->Resize(D2D1::SizeU(width_px, height_px));
}

void render_window() {
    Resources& r = resources();
    if (!r.target || !brush(kBackground)) return;
    build_layout();
    ID2D1HwndRenderTarget* t = r.target.get();
    t->BeginDraw();
    const D2D1_COLOR_F bg = brush(kBackground)->GetColor();
    t->Clear(bg);
    draw_header();
    draw_cards();
    draw_report();
    const int32_t hover = app_state().hover_id;
    for (const Region& region : layout().regions) draw_region(region, hover >= 0 && uint32_t(hover) == region.id);
    draw_status();
    if (t->EndDraw() == static_cast<HRESULT>(D2DERR_RECREATE_TARGET)) {
        release_device_resources();
        create_device_resources(static_cast<HWND>(app_state().main_window));
    }
}
