/*
 * Answers the layout's questions about text size by laying the text out with DirectWrite and
 * reading the metrics. Each measurement makes a layout and drops it on return; it does not use
 * those kept for drawing. The formats are looked up at every call, so the hooks may be installed
 * before the formats exist.
 */
#include "app/text_measure_win32.h"

#include <windows.h>
#include <dwrite.h>

#include "app/measure_cache.h"
#include "app/text_formats_win32.h"
#include "cloud/network_switch_win32.h"
#include "common/win32_handles.h"

namespace {

// Returns the layout's metrics, or false when no layout could be made.
bool layout_metrics(std::u16string_view text, IDWriteTextFormat* format, float max_w, float max_h,
                    DWRITE_TEXT_METRICS* metrics) {
    ComPtr<IDWriteTextLayout> text_layout;
    if (FAILED(dwrite_factory()->CreateTextLayout(reinterpret_cast<const WCHAR*>(text.data()), UINT32(text.size()), format,
                                                  max_w, max_h, text_layout.receive())) ||
        !text_layout)
        return false;
    return SUCCEEDED(text_layout->GetMetrics(metrics));
}

// Gives 0 while there is no factory or format, but -1 when the layout itself fails. Trailing
// spaces count towards the width.
float directwrite_text_width(std::u16string_view text, TextFormatId id) {
    IDWriteTextFormat* format = text_format(id);
    if (!dwrite_factory() || !format) return 0;
    DWRITE_TEXT_METRICS m{};
    if (!layout_metrics(text, format, 4000, 60, &m)) return -1;
    return m.widthIncludingTrailingWhitespace;
}

// Every failure is -1, which line_height in the report view turns into its minimum of 17. The
// height depends on width only in a format that wraps.
float directwrite_text_height(std::u16string_view text, TextFormatId id, float width) {
    IDWriteTextFormat* format = text_format(id);
    if (!dwrite_factory() || !format) return -1;
    DWRITE_TEXT_METRICS m{};
    if (!layout_metrics(text, format, width, 10000, &m)) return -1;
    return m.height;
}

}  // namespace

void install_layout_hooks() {
    LayoutHooks& hooks = layout_hooks();
    hooks.text_width = directwrite_text_width;
    hooks.text_height = directwrite_text_height;
    hooks.network_enabled = network_enabled;
}
