#include "app/layout.h"

#include "app/app_state.h"

Layout& layout() {
    static Layout l;
    return l;
}

void build_layout() {
    Layout& l = layout();
    l.regions.clear();
    l.cards.clear();
    const AppState& s = app_state();
    if (s.client_width < 100 || s.client_height < 100) return;
    const float w = s.client_width, h = s.client_height;
    l.report_header = {20, h - 202, w - 40, 30};
    l.report_area = {20, h - 172, w - 40, 120};
    l.status_bar = {20, h - 44, w - 40, 30};
}

const Region* hit_test(float x, float y) {
    const Layout& l = layout();
    for (auto it = l.regions.rbegin(); it != l.regions.rend(); ++it) {
        if (is_clickable(it->kind) && x >= it->x && x <= it->x + it->w && y >= it->y && y <= it->y + it->h)
            return &*it;
    }
    return nullptr;
}

int32_t line_at_y(float y) { return -1; }
