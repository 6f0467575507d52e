// Immediate-mode drawing: every paint lays the window out again and draws it from scratch.
#include "app/render_win32.h"

#include <d2d1.h>
#include <dwrite.h>

#include <string>

#include "app/app_state.h"
#include "app/layout.h"
#include "app/report_view.h"
#include "app/text_formats_win32.h"
#include "app/text_measure_win32.h"
#include "common/win32_handles.h"
#include "i18n/strings.h"
#include "report/report_log.h"

namespace {

// Indexes both kPalette and Resources::brushes, so a new colour goes before kBrushCount and its
// value at the same place in the palette.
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
    kDisabledFill,
    kDisabledText,
    kScrollTrack,
    kScrollThumb,
    kScrollThumbHeld,
    kBrushCount,
};

// One 0xRRGGBB value for each Brush, in the same order. The compiler does not catch a missing
// entry: it would become 0, an opaque black.
constexpr uint32_t kPalette[kBrushCount] = {
    0xF5F6F8, 0xFFFFFF, 0xE3E7EE, 0xE8590C, 0xCC4C08, 0xFDEEE6, 0x161A22, 0x5C6470, 0xFFFFFF,
    0x2B8A3E, 0xC86400, 0xC82332, 0x3B4350, 0xE9EDF2, 0xF1F3F6, 0xA3AAB4, 0xEEF1F5, 0xC3C9D2, 0x8D95A2,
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

// Null until the target's brushes exist, or when this one could not be made. The drawing helpers
// test for that and leave the shape out.
ID2D1SolidColorBrush* brush(Brush b) { return resources().brushes[b].get(); }

D2D1_RECT_F rect(float l, float t, float r, float b) { return D2D1::RectF(l, t, r, b); }
D2D1_RECT_F rect_of(const Rect& r) { return rect(r.x, r.y, r.right(), r.bottom()); }

void fill_round(const D2D1_RECT_F& r, float radius, Brush b) {
    if (brush(b)) resources().target->FillRoundedRectangle(D2D1::RoundedRect(r, radius, radius), brush(b));
}
void outline_round(const D2D1_RECT_F& r, float radius, Brush b, float width) {
    if (brush(b)) resources().target->DrawRoundedRectangle(D2D1::RoundedRect(r, radius, radius), brush(b), width);
}
void fill_circle(float x, float y, float radius, Brush b) {
    if (brush(b)) resources().target->FillEllipse(D2D1::Ellipse(D2D1::Point2F(x, y), radius, radius), brush(b));
}

// The text layout is asked for at the box's size, and a null answer draws nothing. The clip option
// cuts off what reaches beyond that box.
void draw_text(std::u16string_view text, const D2D1_RECT_F& r, TextFormatId format, Brush b) {
    if (text.empty() || !brush(b)) return;
    if (IDWriteTextLayout* laid_out = kept_text_layout(text, format, r.right - r.left, r.bottom - r.top))
        resources().target->DrawTextLayout(D2D1::Point2F(r.left, r.top), laid_out, brush(b),
                                           D2D1_DRAW_TEXT_OPTIONS_CLIP);
}

// The bar before a title, in the title's colour (the accent for an ordinary one).
void title_bar(float x, float centre_y, Brush b) {
    fill_round(rect(x + 18, centre_y - 7, x + 21.5f, centre_y + 7), 2, b);
}

Brush ink_brush(Ink ink) {
    switch (ink) {
        case Ink::Muted: return kTextMuted;
        case Ink::Warning: return kWarn;
        case Ink::Danger: return kDanger;
        case Ink::Normal: break;
    }
    return kText;
}

Brush mark_brush(Ink ink) { return ink == Ink::Normal || ink == Ink::Muted ? kAccent : ink_brush(ink); }

void draw_header() {
    const D2D1_RECT_F logo = rect(20, 12, 50, 42);
    fill_round(logo, 8, kAccent);
    const std::u16string& name = tr("brand_title");
    if (!name.empty()) draw_text(std::u16string_view(name).substr(0, 1), logo, TextFormatId::Logo, kOnAccent);
}

void draw_cards() {
    for (const Card& c : layout().cards) {
        const D2D1_RECT_F r = rect(c.x, c.y, c.x + c.w, c.y + c.h);
        fill_round(r, 10, kSurface);
        outline_round(r, 10, kBorder, 1);
        // Only the bar is drawn here; the title's words come later as a Text region, so they land
        // on top of the card's fill.
        if (!c.title.empty()) title_bar(c.x, c.y + 22, mark_brush(c.mark));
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

void draw_scrollbar() {
    const ReportScrollbar bar = report_scrollbar();
    if (!bar.shown) return;
    const AppState& s = app_state();
    // A drag keeps the thumb dark even when the pointer slips off it. Without a drag, the mouse
    // position counts only while mouse_inside is set.
    const bool held = s.dragging_thumb ||
                      (s.mouse_inside && scrollbar_part_at(s.mouse_x, s.mouse_y) == ScrollbarPart::Thumb);
    fill_round(rect_of(bar.track), bar.track.w * 0.5f, kScrollTrack);
    fill_round(rect_of(bar.thumb), bar.thumb.w * 0.5f, held ? kScrollThumbHeld : kScrollThumb);
}

void draw_report() {
    const Layout& l = layout();
    const Rect& a = l.report_area;
    const Rect& b = l.report_header;
    if (a.w <= 10) return;
    ID2D1HwndRenderTarget* t = resources().target.get();
    // The header bar and the text area are one card; the title is a region.
    const D2D1_RECT_F card = rect(a.x, b.y, a.x + a.w, a.bottom());
    fill_round(card, 10, kSurface);
    outline_round(card, 10, kBorder, 1);
    title_bar(a.x, b.y + b.h * 0.5f, kAccent);

    const SelectionRange sel = report_selection();
    const std::vector<ReportLine>& lines = report_lines();
    // Keeps lines scrolled partly out of view from painting over the header bar or the card's
    // border. Each push needs its pop before EndDraw, so nothing may return from within the loop;
    // the scrollbar is drawn after the pop and is not cut.
    t->PushAxisAlignedClip(rect(a.x + 1, a.y, a.x + a.w - 1, a.y + a.h - 1), D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
    for (const ReportSlot& slot : visible_report_slots()) {
        // The tint goes down before the text, which would otherwise be covered. It stops one unit
        // short of the slot above and below, so neighbouring selected lines stay apart.
        if (is_selected_line(sel, slot.line) && brush(kAccentTint))
            t->FillRectangle(rect(a.x + 2, slot.top + 1, a.x + a.w - 2, slot.bottom - 1), brush(kAccentTint));
        const ReportLine& line = lines[size_t(slot.line)];
        draw_text(line.text, rect(a.x + kReportTextLeft, slot.top, a.right() - kReportTextRight, slot.bottom),
                  TextFormatId::Report, tone_brush(line.tone));
    }
    t->PopAxisAlignedClip();
    draw_scrollbar();
}

void draw_label(const Region& r, Brush b) { draw_text(r.label, rect_of(label_box(r)), r.format, b); }

// The running action's button: three dots at its right end say that it works.
void draw_busy_dots(const Region& r) {
    const float y = r.y + r.h * 0.5f;
    // With the right edge at 200 the dots centre on 190, 184 and 178, and each is 3.5 wide, which
    // leaves 2.5 between them.
    for (int i = 0; i < 3; ++i) fill_circle(r.right() - 10 - 6 * float(i), y, 1.75f, kAccent);
}

// The state is settled before the kind, so a disabled or busy button looks the same whether
// primary or secondary, and hover changes only a normal one.
void draw_button(const Region& r, bool hovered) {
    const D2D1_RECT_F full = rect_of(r.rect());
    const bool primary = r.kind == RegionKind::PrimaryButton;
    switch (r.state) {
        case RegionState::Disabled:
            fill_round(full, 8, kDisabledFill);
            outline_round(full, 8, kBorder, 1);
            draw_label(r, kDisabledText);
            return;
        case RegionState::Busy:
            fill_round(full, 8, kAccentTint);
            outline_round(full, 8, kAccent, 1.25f);
            draw_label(r, kAccent);
            draw_busy_dots(r);
            return;
        case RegionState::Normal: break;
    }
    if (primary) {
        fill_round(full, 8, hovered ? kAccentHover : kAccent);
        draw_label(r, kOnAccent);
    } else if (hovered) {
        fill_round(full, 8, kAccentTint);
        outline_round(full, 8, kAccent, 1.25f);
        draw_label(r, kText);
    } else {
        fill_round(full, 8, kSurface);
        outline_round(full, 8, kBorder, 1);
        draw_label(r, kText);
    }
}

void draw_region(const Region& r, bool hovered) {
    const D2D1_RECT_F full = rect_of(r.rect());
    switch (r.kind) {
        case RegionKind::Text: draw_label(r, ink_brush(r.ink)); break;
        case RegionKind::SecondaryButton:
        case RegionKind::PrimaryButton: draw_button(r, hovered); break;
        case RegionKind::Tab:
            if (r.selected) fill_round(full, 19, kAccent);
            else if (hovered) fill_round(full, 19, kHover);
            draw_label(r, r.selected ? kOnAccent : kTextMuted);
            break;
        case RegionKind::InstanceRow: {
            const bool disabled = r.state == RegionState::Disabled;
            // Selection wins over hover. A disabled row that is selected keeps its tint, so the
            // choice stays visible, but its border and mark lose the accent.
            if (r.selected) {
                fill_round(full, 8, kAccentTint);
                outline_round(full, 8, disabled ? kBorder : kAccent, 1.25f);
            } else if (hovered) {
                fill_round(full, 8, kHover);
            }
            const float cx = r.x + 18, cy = r.y + r.h * 0.5f;
            if (r.selected) {
                fill_circle(cx, cy, 4.5f, disabled ? kDisabledText : kAccent);
            } else {
                fill_circle(cx, cy, 4.5f, kSurface);
                if (brush(kTextMuted))
                    resources().target->DrawEllipse(D2D1::Ellipse(D2D1::Point2F(cx, cy), 4.5f, 4.5f),
                                                    brush(disabled ? kDisabledText : kTextMuted), 1.5f);
            }
            draw_label(r, disabled ? kTextMuted : kText);
            break;
        }
        case RegionKind::LanguageChip:
            if (r.selected) {
                fill_round(full, 15, kAccent);
            } else {
                fill_round(full, 15, kSurface);
                if (hovered) outline_round(full, 15, kAccent, 1.25f);
                else outline_round(full, 15, kBorder, 1);
            }
            draw_label(r, r.selected ? kOnAccent : kText);
            break;
    }
}

// Always there: the status text is a region.
void draw_status_bar() {
    const Rect& s = layout().status_bar;
    if (s.w > 0) fill_round(rect_of(s), 15, kAccentTint);
}

}  // namespace

// Comes before create_device_resources, which needs the factory. A second call keeps the factory
// already made. The text formats and layout hooks are set up even when the factory fails.
void create_device_independent_resources() {
    Resources& r = resources();
    if (!r.d2d && FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), nullptr,
                                           reinterpret_cast<void**>(r.d2d.receive()))))
        r.d2d.reset();
    create_text_formats();
    install_layout_hooks();
}

// Replaces any earlier target and its brushes, and is also the way back after the device is lost.
// Without a factory or a target it returns early, and render_window then draws nothing.
void create_device_resources(HWND window) {
    Resources& r = resources();
    if (!r.d2d) return;
    RECT client{};
    GetClientRect(window, &client);
    const UINT w = UINT(client.right - client.left), h = UINT(client.bottom - client.top);
    r.target.reset();
    const D2D1_RENDER_TARGET_PROPERTIES props = D2D1::RenderTargetProperties();
    // A minimised window has an empty client area, so each side is raised to at least one pixel.
    const D2D1_HWND_RENDER_TARGET_PROPERTIES hwnd_props =
        D2D1::HwndRenderTargetProperties(window, D2D1::SizeU(w ? w : 1, h ? h : 1), D2D1_PRESENT_OPTIONS_NONE);
    if (FAILED(r.d2d->CreateHwndRenderTarget(props, hwnd_props, r.target.receive()))) {
        r.target.reset();
        return;
    }
    // One drawing unit is one logical unit.
    const float dpi = app_state().dpi_f;
    // The target is sized in pixels but drawn on in logical units: at 144 DPI, 100 units cover 150
    // pixels.
    r.target->SetDpi(dpi, dpi);
    for (int i = 0; i < kBrushCount; ++i) {
        const uint32_t c = kPalette[i];
        // The accent 0xE8590C splits into 232, 89 and 12, which over 255 give about 0.91, 0.35 and
        // 0.05.
        const D2D1_COLOR_F color{float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                                 float(c & 0xFF) / 255.0f, 1.0f};
        if (FAILED(r.target->CreateSolidColorBrush(color, r.brushes[i].receive()))) r.brushes[i].reset();
    }
}

// Leaves the factory alone, so create_device_resources can follow at once. The brushes must go
// too, since they belong to the released target.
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
    // Must come before the drawing, because the functions below read cards, regions and rectangles
    // from layout().
    build_layout();
    ID2D1HwndRenderTarget* t = r.target.get();
    t->BeginDraw();
    const D2D1_COLOR_F bg = brush(kBackground)->GetColor();
    t->Clear(bg);
    // Painted from back to front: the regions come last because their labels lie on the header,
    // cards, report bar and status bar.
    draw_header();
    draw_cards();
    draw_report();
    draw_status_bar();
    const RegionId hover = app_state().hover;
    // Texts have no id, so without the first test an unset hover would match each of them.
    // Disabled and busy regions are never shown as hovered.
    for (const Region& region : layout().regions)
        draw_region(region, hover && region.id == hover && region.state == RegionState::Normal);
    // The device behind the target is gone, and with it the brushes. Both are made again for the
    // main window, to serve the next paint.
    if (t->EndDraw() == static_cast<HRESULT>(D2DERR_RECREATE_TARGET)) {
        release_device_resources();
        create_device_resources(static_cast<HWND>(app_state().main_window));
    }
}
