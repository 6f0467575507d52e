// What the window shows and where, rebuilt from the state at every paint.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
};

// Edges included.
inline bool rect_contains(const Rect& r, float x, float y) {
    return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h;
}

enum RegionKind : uint32_t {
    kRegionTitle = 0,
    kRegionSubtitle = 1,
    kRegionBody = 2,
    kRegionNote = 3,
    kRegionHint = 4,
    kRegionSecondaryButton = 5,
    kRegionPrimaryButton = 6,
    kRegionTab = 7,
    kRegionInstanceRow = 8,
    kRegionLanguageChip = 9,
};

struct Region {
    uint32_t kind = 0;
    uint32_t id = 0;
    float x = 0, y = 0, w = 0, h = 0;
    std::u16string label;
    bool selected = false;
};

inline bool is_clickable(uint32_t kind) { return kind >= kRegionSecondaryButton && kind <= kRegionLanguageChip; }

struct Card {
    float x = 0, y = 0, w = 0, h = 0;
    std::u16string title;
};

// The lists of the last paint; hit tests between paints use them.
struct Layout {
    std::vector<Region> regions;
    std::vector<Card> cards;
    Rect report_header;
    Rect report_area;
    Rect status_bar;
};

Layout& layout();

// The renderer's text formats; the layout measures with some of them.
enum class TextFormatId : uint8_t {
    Title,
    CardTitle,
    Body,
    Note,
    Button,
    LargeButton,
    Tab,
    Chip,
    Logo,
    Report,
    Status,
    Header,
    Hint,
    Count,
};

// How the layout reaches text measurement and the network switch without calling Win32. The
// Win32 side points these at DirectWrite and the registry; tests at deterministic stand-ins.
// text_width: width including trailing white space of one unwrapped line (0 when the format or
//   factory is missing), negative when no text layout could be made.
// report_text_height: height of a text wrapped in the report format at a width, negative when
//   the format or factory is missing or no text layout could be made.
// network_enabled: null means on.
struct LayoutHooks {
    float (*text_width)(std::u16string_view text, TextFormatId format) = nullptr;
    float (*report_text_height)(std::u16string_view text, float width) = nullptr;
    bool (*network_enabled)() = nullptr;
};
LayoutHooks& layout_hooks();

void build_layout();

// The clickable region at a point, or null. Where regions overlap, the later one wins.
const Region* hit_test(float x, float y);

// Removes leading pictographs (surrogate pairs at U+1F000 and above), then variation
// selectors and zero-width joiners, then spaces.
std::u16string strip_leading_emoji(std::u16string_view text);

// Width in logical units: 0 for an empty text or without a measurer, 60 when the text could
// not be laid out.
float measure_text_width(std::u16string_view text, TextFormatId format);

// Height of one report line wrapped at width: at least 17.
float line_height(std::u16string_view line, float width);

// The report view is anchored at the newest lines; report_scroll moves it back.
int32_t first_visible_line();

// Index of the report line under y in the report area, or -1.
int32_t line_at_y(float y);

// One report line as drawn: its index and its band [top, bottom) in logical units.
struct ReportSlot {
    int32_t line = 0;
    float top = 0, bottom = 0;
};

// The lines the report area shows, from the first visible one down; the first is always
// shown, even when it is taller than the area (the renderer clips it).
std::vector<ReportSlot> visible_report_slots();

// Highlighted report lines: lo..hi, or lo = -1 when nothing is selected.
struct SelectionRange {
    int32_t lo = -1, hi = -1;
};
SelectionRange report_selection();

inline bool is_selected_line(SelectionRange r, int32_t line) { return r.lo >= 0 && line >= r.lo && line <= r.hi; }

// A status text starting with U+26A0 or "[" is a warning (amber).
bool status_is_warning(std::u16string_view text);
