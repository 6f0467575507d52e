// Text measurement for the layout: the hooks that reach the measurer, and the measurements kept
// between layouts.
#pragma once
#include <string_view>

#include "app/text_format.h"

// How the layout reaches text measurement and the network switch without calling Win32. The
// Win32 side points these at DirectWrite and the registry; tests at deterministic stand-ins.
// text_width: width including trailing white space of the text on one line, negative when no
//   text layout could be made.
// text_height: height of the text in the format, wrapped at width when the format wraps (one
//   line otherwise), negative when no text layout could be made.
// network_enabled: null means on.
struct LayoutHooks {
    float (*text_width)(std::u16string_view text, TextFormatId format) = nullptr;
    float (*text_height)(std::u16string_view text, TextFormatId format, float width) = nullptr;
    bool (*network_enabled)() = nullptr;
};
LayoutHooks& layout_hooks();

// Measuring, through the hooks, with every result kept until the DPI or the measurer changes
// (the text, format and width are the key).
// Width: 0 for an empty text or without a measurer, 60 when the text could not be laid out.
float measure_text_width(std::u16string_view text, TextFormatId format);
// Height of a text wrapped at width (one line for a format that does not wrap); negative
// without a measurer or when the text could not be laid out.
float measure_text_height(std::u16string_view text, TextFormatId format, float width);

// Forgets every kept measurement (the fonts changed).
void drop_text_measurements();
