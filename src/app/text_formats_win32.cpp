/*
 * Makes the DirectWrite factory and one text format per TextFormatId, and keeps finished text
 * layouts for reuse. All of it lives in one TextFormats object, reached through text_formats().
 * create_text_formats has to run first: until then the getters and kept_text_layout return null.
 * Layouts are found again by text, format and box size, so a resize that changes a box makes new
 * ones.
 */
#include "app/text_formats_win32.h"

#include <windows.h>
#include <dwrite.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "common/win32_handles.h"

namespace {

// Owns a copy of the text, since the caller's view may end before the kept layout does. Sizes are
// compared by their bits, as the hash takes them, so that equal keys have equal hashes; 0.0 and
// -0.0 are different keys.
struct LayoutKey {
    std::u16string text;
    TextFormatId format;
    float w, h;
    bool operator==(const LayoutKey& o) const {
        return format == o.format && std::bit_cast<uint32_t>(w) == std::bit_cast<uint32_t>(o.w) &&
               std::bit_cast<uint32_t>(h) == std::bit_cast<uint32_t>(o.h) && text == o.text;
    }
};

struct LayoutKeyHash {
    size_t operator()(const LayoutKey& k) const {
        size_t h = std::hash<std::u16string>{}(k.text);
        for (uint32_t v : {uint32_t(k.format), std::bit_cast<uint32_t>(k.w), std::bit_cast<uint32_t>(k.h)})
            h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        return h;
    }
};

// About two windows' worth of texts; a stream of resizes starts it again.
constexpr size_t kMaxKeptLayouts = 1500;

struct TextFormats {
    ComPtr<IDWriteFactory> factory;
    ComPtr<IDWriteTextFormat> formats[size_t(TextFormatId::Count)];
    std::unordered_map<LayoutKey, ComPtr<IDWriteTextLayout>, LayoutKeyHash> layouts;
};

TextFormats& text_formats() {
    static TextFormats* formats = new TextFormats;   // never released: the process exit frees them
    return *formats;
}

// Null when DirectWrite refuses the format; the null is stored in its slot, and users of
// text_format test for it.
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
    // The factory marks the work as done. When making it fails it is left null, so a later call
    // tries again.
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
    // Count is no format: it gives null, as does a format that could not be made.
    return size_t(id) < size_t(TextFormatId::Count) ? text_formats().formats[size_t(id)].get() : nullptr;
}

// Returns a borrowed pointer that the map keeps alive. Failures are not stored, so the same text
// is tried again at the next call.
IDWriteTextLayout* kept_text_layout(std::u16string_view text, TextFormatId format, float w, float h) {
    TextFormats& t = text_formats();
    IDWriteTextFormat* f = text_format(format);
    if (!t.factory || !f || text.empty()) return nullptr;
    LayoutKey key{std::u16string(text), format, w, h};
    if (auto it = t.layouts.find(key); it != t.layouts.end()) return it->second.get();
    ComPtr<IDWriteTextLayout> made;
    if (FAILED(t.factory->CreateTextLayout(reinterpret_cast<const WCHAR*>(text.data()), UINT32(text.size()), f, w, h,
                                           made.receive())))
        return nullptr;
    // The store is emptied as a whole, which ends every pointer handed out before. It happens
    // ahead of the insertion, so the layout returned now survives: after 1500 kept layouts, the
    // next new one stands alone.
    if (t.layouts.size() >= kMaxKeptLayouts) t.layouts.clear();
    return t.layouts.emplace(std::move(key), std::move(made)).first->second.get();
}
