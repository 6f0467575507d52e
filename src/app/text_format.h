// The renderer's text formats and how each looks: shared by the layout, which measures every
// text in the format it is drawn in, and the renderer, which makes the formats.
#pragma once
#include <cstdint>

// The renderer's text formats; the layout measures every text in the format it is drawn in.
// A format ending in Wrapped is the one before it with word wrapping, for texts that do not
// fit on one line.
enum class TextFormatId : uint8_t {
    Title,
    CardTitle,
    CardTitleWrapped,
    Body,
    Note,
    Paragraph,          // Note's look, wrapping: advice, explanations, the signature status
    Button,
    ButtonWrapped,
    LargeButton,
    LargeButtonWrapped,
    Tab,
    Chip,
    Logo,
    Report,
    Status,
    Header,
    Hint,
    Brand,              // the product name in the header
    Count,
};

enum class TextAlign : uint8_t { Leading, Centre };

// How a format looks. Every format uses the same face; sizes are in logical units.
struct FormatLook {
    uint16_t weight;     // 400 regular, 600 semibold, 700 bold
    float size;
    TextAlign align;
    bool centred_vertically;   // else from the top
    bool wraps;
};
const FormatLook& format_look(TextFormatId format);

inline bool format_wraps(TextFormatId format) { return format_look(format).wraps; }

// The wrapping form of a one-line format (Note: Paragraph, Button: ButtonWrapped...); a format
// without one is its own.
TextFormatId wrapped_form(TextFormatId format);
