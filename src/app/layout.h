// What the window shows and where, rebuilt from the state at every paint.
#pragma once
#include <cstdint>
#include <string>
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

void build_layout();

// The clickable region at a point, or null. Where regions overlap, the later one wins.
const Region* hit_test(float x, float y);

// Index of the report line under y in the report area, or -1.
int32_t line_at_y(float y);
