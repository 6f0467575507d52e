#include "app/text_formats_win32.h"

#include <windows.h>
#include <dwrite.h>

#include "common/win32_handles.h"

namespace {

struct FormatLook {
    DWRITE_FONT_WEIGHT weight;
    float size;
    DWRITE_TEXT_ALIGNMENT align;
    DWRITE_PARAGRAPH_ALIGNMENT valign;
    bool wrap;
};

constexpr auto kLeading = DWRITE_TEXT_ALIGNMENT_LEADING;
constexpr auto kCentre = DWRITE_TEXT_ALIGNMENT_CENTER;
constexpr auto kMiddle = DWRITE_PARAGRAPH_ALIGNMENT_CENTER;
constexpr auto kTop = DWRITE_PARAGRAPH_ALIGNMENT_NEAR;

// In TextFormatId order.
constexpr FormatLook kFormats[size_t(TextFormatId::Count)] = {
    {DWRITE_FONT_WEIGHT(600), 20, kLeading, kMiddle, false},   // title
    {DWRITE_FONT_WEIGHT(600), 15, kLeading, kMiddle, false},   // card title
    {DWRITE_FONT_WEIGHT(400), 14, kLeading, kMiddle, false},   // body
    {DWRITE_FONT_WEIGHT(400), 13, kLeading, kMiddle, false},   // note
    {DWRITE_FONT_WEIGHT(600), 14, kCentre, kMiddle, false},    // button
    {DWRITE_FONT_WEIGHT(600), 17, kCentre, kMiddle, false},    // large button
    {DWRITE_FONT_WEIGHT(400), 14, kCentre, kMiddle, false},    // tab
    {DWRITE_FONT_WEIGHT(400), 13, kCentre, kMiddle, false},    // chip
    {DWRITE_FONT_WEIGHT(700), 15, kCentre, kMiddle, false},    // logo
    {DWRITE_FONT_WEIGHT(400), 13, kLeading, kTop, true},       // report
    {DWRITE_FONT_WEIGHT(400), 13, kLeading, kMiddle, false},   // status
    {DWRITE_FONT_WEIGHT(400), 13, kLeading, kTop, false},      // header
    {DWRITE_FONT_WEIGHT(400), 12, kLeading, kTop, true},       // hint
};

struct TextFormats {
    ComPtr<IDWriteFactory> factory;
    ComPtr<IDWriteTextFormat> formats[size_t(TextFormatId::Count)];
    ComPtr<IDWriteTextFormat> tight_button;
};

TextFormats& text_formats() {
    static TextFormats* formats = new TextFormats;   // never released: the process exit frees them
    return *formats;
}

ComPtr<IDWriteTextFormat> make_text_format(IDWriteFactory* factory, DWRITE_FONT_WEIGHT weight, float size,
                                           DWRITE_TEXT_ALIGNMENT align, DWRITE_PARAGRAPH_ALIGNMENT valign, bool wrap) {
    ComPtr<IDWriteTextFormat> f;
    if (FAILED(factory->CreateTextFormat(L"Microsoft YaHei UI", nullptr, weight, DWRITE_FONT_STYLE_NORMAL,
                                         DWRITE_FONT_STRETCH_NORMAL, size, L"zh-CN", f.receive())))
        f.reset();
    if (!f) return f;
    f->SetWordWrapping(wrap ? DWRITE_WORD_WRAPPING_WRAP : DWRITE_WORD_WRAPPING_NO_WRAP);
    f->SetTextAlignment(align);
    f->SetParagraphAlignment(valign);
    return f;
}

}  // namespace

void create_text_formats() {
    TextFormats& t = text_formats();
    if (t.factory) return;
    if (FAILED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                   reinterpret_cast<IUnknown**>(t.factory.receive()))) ||
        !t.factory) {
        t.factory.reset();
        return;
    }
    for (size_t i = 0; i < size_t(TextFormatId::Count); ++i) {
        const FormatLook& look = kFormats[i];
        t.formats[i] = make_text_format(t.factory.get(), look.weight, look.size, look.align, look.valign, look.wrap);
    }
    t.tight_button = make_text_format(t.factory.get(), DWRITE_FONT_WEIGHT(600), 12, kCentre, kMiddle, false);
}

IDWriteFactory* dwrite_factory() { return text_formats().factory.get(); }

IDWriteTextFormat* text_format(TextFormatId id) {
    return size_t(id) < size_t(TextFormatId::Count) ? text_formats().formats[size_t(id)].get() : nullptr;
}

IDWriteTextFormat* tight_button_format() { return text_formats().tight_button.get(); }
