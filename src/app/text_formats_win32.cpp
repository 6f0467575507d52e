#include "app/text_formats_win32.h"

#include <windows.h>
#include <dwrite.h>

#include "common/win32_handles.h"

namespace {

struct TextFormats {
    ComPtr<IDWriteFactory> factory;
    ComPtr<IDWriteTextFormat> formats[size_t(TextFormatId::Count)];
};

TextFormats& text_formats() {
    static TextFormats* formats = new TextFormats;   // never released: the process exit frees them
    return *formats;
}

ComPtr<IDWriteTextFormat> make_text_format(IDWriteFactory* factory, const FormatLook& look) {
    ComPtr<IDWriteTextFormat> f;
    if (FAILED(factory->CreateTextFormat(L"Microsoft YaHei UI", nullptr, DWRITE_FONT_WEIGHT(look.weight),
                                         DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL, look.size, L"zh-CN",
                                         f.receive())))
        f.reset();
    if (!f) return f;
    f->SetWordWrapping(look.wraps ? DWRITE_WORD_WRAPPING_WRAP : DWRITE_WORD_WRAPPING_NO_WRAP);
    f->SetTextAlignment(look.align == TextAlign::Centre ? DWRITE_TEXT_ALIGNMENT_CENTER : DWRITE_TEXT_ALIGNMENT_LEADING);
    f->SetParagraphAlignment(look.centred_vertically ? DWRITE_PARAGRAPH_ALIGNMENT_CENTER
                                                     : DWRITE_PARAGRAPH_ALIGNMENT_NEAR);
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
    for (size_t i = 0; i < size_t(TextFormatId::Count); ++i)
        t.formats[i] = make_text_format(t.factory.get(), format_look(TextFormatId(i)));
}

IDWriteFactory* dwrite_factory() { return text_formats().factory.get(); }

IDWriteTextFormat* text_format(TextFormatId id) {
    return size_t(id) < size_t(TextFormatId::Count) ? text_formats().formats[size_t(id)].get() : nullptr;
}
