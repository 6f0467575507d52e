// The DirectWrite factory and the window's text formats (format_look in text_format.h), shared by
// drawing and measuring. Made once and kept until the process ends.
#pragma once
#include <string_view>

#include "app/text_format.h"

struct IDWriteFactory;
struct IDWriteTextFormat;

// Makes the factory and the formats; later calls keep what exists.
void create_text_formats();

// Null when creation failed.
IDWriteFactory* dwrite_factory();
IDWriteTextFormat* text_format(TextFormatId id);

struct IDWriteTextLayout;

// The text laid out in a format inside a box of w x h, kept for the next paints (laying a text
// out again shapes it again); null when it cannot be made. Valid until the next call.
IDWriteTextLayout* kept_text_layout(std::u16string_view text, TextFormatId format, float w, float h);
