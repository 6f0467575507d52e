// The DirectWrite factory and the window's text formats, shared by drawing and measuring.
// Made once and kept until the process ends.
#pragma once
#include "app/layout.h"

struct IDWriteFactory;
struct IDWriteTextFormat;

// Makes the factory and the formats; later calls keep what exists.
void create_text_formats();

// Null when creation failed.
IDWriteFactory* dwrite_factory();
IDWriteTextFormat* text_format(TextFormatId id);

// A smaller button face for labels that would touch or cross the button's outline (the
// report header's fixed 92- and 96-unit buttons in most languages); null when missing.
IDWriteTextFormat* tight_button_format();
