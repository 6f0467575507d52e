// The DirectWrite factory and the window's text formats (format_look in layout.h), shared by
// drawing and measuring. Made once and kept until the process ends.
#pragma once
#include "app/layout.h"

struct IDWriteFactory;
struct IDWriteTextFormat;

// Makes the factory and the formats; later calls keep what exists.
void create_text_formats();

// Null when creation failed.
IDWriteFactory* dwrite_factory();
IDWriteTextFormat* text_format(TextFormatId id);
