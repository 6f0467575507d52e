// What the window shows and where. The window is laid out again from the state at every paint
// and at every click, in the manner of an immediate-mode interface: the code that places a
// button also draws it (through its region) and answers whether it was clicked.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "app/measure_cache.h"
#include "app/text_format.h"

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    float right() const { return x + w; }
    float bottom() const { return y + h; }
};

// Edges included.
inline bool rect_contains(const Rect& r, float x, float y) {
    return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h;
}

enum class RegionKind : uint8_t {
    Text,               // a label in its format and ink; never clicked
    SecondaryButton,    // white button with a border
    PrimaryButton,      // filled accent button
    Tab,                // pill in the tab strip
    InstanceRow,        // one CorelDRAW instance with a radio mark
    LanguageChip,       // rounded chip with a language's own name
};

inline bool is_clickable(RegionKind kind) { return kind != RegionKind::Text; }

// The colour of a text.
enum class Ink : uint8_t { Normal, Muted, Warning, Danger };

// Disabled: an action while another one runs. Busy: the button of the running action.
enum class RegionState : uint8_t { Normal, Disabled, Busy };

struct Region {
    RegionKind kind = RegionKind::Text;
    RegionId id;                  // none for texts
    float x = 0, y = 0, w = 0, h = 0;
    std::u16string label;
    TextFormatId format = TextFormatId::Body;   // the label's, as measured and drawn
    Ink ink = Ink::Normal;        // texts only
    bool selected = false;        // current tab, selected instance, current language
    RegionState state = RegionState::Normal;
    Rect bounds;                  // what it lies inside: its card, the report header, the status
                                  // bar, the header band or the tab strip
    std::string_view name;        // the label's key, or which text it is ("verdict_title")

    Rect rect() const { return {x, y, w, h}; }
    float right() const { return x + w; }
    float bottom() const { return y + h; }
};

// Where the label of a region is drawn (and must fit): the region less its padding.
Rect label_box(const Region& region);

struct Card {
    float x = 0, y = 0, w = 0, h = 0;
    std::u16string title;         // drawn by a Text region in the card's title band; empty: no title
    Ink mark = Ink::Normal;       // the colour of the title's bar: Normal is the accent

    Rect rect() const { return {x, y, w, h}; }
    float right() const { return x + w; }
    float bottom() const { return y + h; }
};

// The lists and rectangles of the last layout; hit tests between paints use them.
struct Layout {
    std::vector<Region> regions;
    std::vector<Card> cards;
    Rect header;                  // the band with the logo, the product name and the subtitle
    Rect report_header;           // the report panel's title bar, with Copy and Clear
    Rect report_area;             // where report lines are drawn
    Rect status_bar;
    float page_bottom = 0;        // the lowest card of the page
};

Layout& layout();

// What a click on a region did: switched the page, picked an instance or a language, asked for
// a command to run, or was refused because an action is still running.
enum class ClickEffect { None, Tab, Instance, Language, Command, Busy };

struct ClickOutcome {
    ClickEffect effect = ClickEffect::None;
    CommandId command = CommandId::Refresh;   // for ClickEffect::Command
};

// Lays the window out from the state, for a paint.
void build_layout();

// Lays the window out with a click on a region of the last layout. The region's own code
// answers it: a tab, instance row or language chip changes the state; a button returns its
// command, which the caller runs. While an action runs, a click on another action's button or
// on an instance row is refused and the status line says so.
ClickOutcome lay_out_click(RegionId clicked);

// The clickable region at a point, or null. Where regions overlap, the later one wins.
const Region* hit_test(float x, float y);

// The client height (logical units) at which every page, in the current language and state,
// fits above a report text area of its minimum height.
float minimum_client_height(float client_width);

constexpr float kMinReportAreaHeight = 120;

// Removes leading pictographs (surrogate pairs at U+1F000 and above), then variation
// selectors and zero-width joiners, then spaces.
std::u16string strip_leading_emoji(std::u16string_view text);

// A status text starting with U+26A0 or "[" is a warning (amber).
bool status_is_warning(std::u16string_view text);
