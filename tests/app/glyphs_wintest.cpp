// Every interface text of every language is drawn with real glyphs: in Tovrin's text formats
// no character of it falls to a font's missing-glyph box (glyph 0), in any of their weights.
// This holds on Windows by its fonts and in the test prefix by the fonts that stand in for them.
#include <windows.h>
#include <dwrite.h>

#include <gtest/gtest.h>

#include <string>

#include "app/layout.h"
#include "app/text_formats_win32.h"
#include "common/win32_text.h"
#include "i18n/strings.h"

namespace {

// A text renderer that draws nothing and counts the glyph-0 glyphs of the runs it is given.
class MissingGlyphCounter : public IDWriteTextRenderer {
public:
    int missing = 0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (id == __uuidof(IUnknown) || id == __uuidof(IDWritePixelSnapping) || id == __uuidof(IDWriteTextRenderer)) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the stack for one test; DirectWrite only borrows it during Draw.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE IsPixelSnappingDisabled(void*, BOOL* disabled) override {
        *disabled = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentTransform(void*, DWRITE_MATRIX* m) override {
        *m = DWRITE_MATRIX{1, 0, 0, 1, 0, 0};
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPixelsPerDip(void*, FLOAT* pixels) override {
        *pixels = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DrawGlyphRun(void*, FLOAT, FLOAT, DWRITE_MEASURING_MODE, const DWRITE_GLYPH_RUN* run,
                                           const DWRITE_GLYPH_RUN_DESCRIPTION*, IUnknown*) override {
        for (UINT32 i = 0; i < run->glyphCount; ++i)
            if (run->glyphIndices[i] == 0) ++missing;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DrawUnderline(void*, FLOAT, FLOAT, const DWRITE_UNDERLINE*, IUnknown*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DrawStrikethrough(void*, FLOAT, FLOAT, const DWRITE_STRIKETHROUGH*, IUnknown*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DrawInlineObject(void*, FLOAT, FLOAT, IDWriteInlineObject*, BOOL, BOOL,
                                               IUnknown*) override {
        return S_OK;
    }
};

// Glyph-0 glyphs of the text laid out in one line in the format; -1 when no layout was made.
int missing_glyphs(const std::u16string& text, IDWriteTextFormat* format) {
    const std::wstring wide = to_wide(text);
    IDWriteTextLayout* layout = nullptr;
    if (FAILED(dwrite_factory()->CreateTextLayout(wide.c_str(), UINT32(wide.size()), format, 4000, 100, &layout)) ||
        !layout)
        return -1;
    MissingGlyphCounter counter;
    const HRESULT drawn = layout->Draw(nullptr, &counter, 0, 0);
    layout->Release();
    return SUCCEEDED(drawn) ? counter.missing : -1;
}

}  // namespace

TEST(Glyphs, EveryTextOfEveryLanguageHasItsGlyphsInEveryWeight) {
    load_language_tables();
    create_text_formats();
    ASSERT_NE(dwrite_factory(), nullptr);
    // One format of each weight the window draws in: 400, 600 and 700.
    for (TextFormatId id : {TextFormatId::Body, TextFormatId::Button, TextFormatId::Logo}) {
        IDWriteTextFormat* format = text_format(id);
        ASSERT_NE(format, nullptr);
        std::string faults;   // "language:key" of every text with a box or without a layout
        for (const Language& language : language_list()) {
            if (language.id == kLanguageEnd) break;
            const std::string tag = std::to_string(language.id) + ":";
            if (missing_glyphs(std::u16string(language.name), format) != 0) faults += " " + tag + "(its name)";
            for (const char* key : base_table_keys())
                if (missing_glyphs(lookup_text(language.id, key), format) != 0) faults += " " + tag + key;
        }
        EXPECT_EQ(faults, "") << "format " << int(id);
    }
}
