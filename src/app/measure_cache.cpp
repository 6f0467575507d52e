// Text measurement through the layout's hooks, kept between layouts: a paint measures the same
// labels and report lines again and again, and each measurement lays the text out anew.
#include "app/measure_cache.h"

#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>

#include "app/app_state.h"

namespace {

// A width of -1 marks a one-line width measurement; any other width, a wrapped height at it.
struct MeasureKey {
    std::u16string_view text;
    TextFormatId format;
    float width;
};

struct StoredKey {
    std::u16string text;
    TextFormatId format;
    float width;
};

struct KeyHash {
    using is_transparent = void;
    size_t hash(std::u16string_view text, TextFormatId format, float width) const {
        size_t h = std::hash<std::u16string_view>{}(text);
        h ^= (size_t(format) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
        h ^= (size_t(std::bit_cast<uint32_t>(width)) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
        return h;
    }
    size_t operator()(const MeasureKey& k) const { return hash(k.text, k.format, k.width); }
    size_t operator()(const StoredKey& k) const { return hash(k.text, k.format, k.width); }
};

struct KeyEqual {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
        return a.format == b.format && std::bit_cast<uint32_t>(a.width) == std::bit_cast<uint32_t>(b.width) &&
               std::u16string_view(a.text) == std::u16string_view(b.text);
    }
};

// Enough for every label of every page in every language and a few report widths; when a
// stream of resizes fills it, it starts again.
constexpr size_t kMaxKept = 40000;

// The width a text that does not wrap is measured at.
constexpr float kOneLine = 4000;

struct Measurements {
    std::unordered_map<StoredKey, float, KeyHash, KeyEqual> kept;
    // What the kept values were measured with.
    float dpi = 0;
    decltype(LayoutHooks::text_width) text_width = nullptr;
    decltype(LayoutHooks::text_height) text_height = nullptr;
};

Measurements& measurements() {
    static Measurements m;
    return m;
}

// The kept values stay only as long as what they were measured with.
Measurements& current_measurements() {
    Measurements& m = measurements();
    const LayoutHooks& hooks = layout_hooks();
    const float dpi = app_state().dpi_f;
    if (m.dpi != dpi || m.text_width != hooks.text_width || m.text_height != hooks.text_height ||
        m.kept.size() >= kMaxKept) {
        m.kept.clear();
        m.dpi = dpi;
        m.text_width = hooks.text_width;
        m.text_height = hooks.text_height;
    }
    return m;
}

template <class Measure>
float kept_or_measured(std::u16string_view text, TextFormatId format, float width, Measure measure) {
    Measurements& m = current_measurements();
    const MeasureKey key{text, format, width};
    if (auto it = m.kept.find(key); it != m.kept.end()) return it->second;
    const float value = measure();
    m.kept.emplace(StoredKey{std::u16string(text), format, width}, value);
    return value;
}

}  // namespace

float measure_text_width(std::u16string_view text, TextFormatId format) {
    auto fn = layout_hooks().text_width;
    if (text.empty() || !fn) return 0;
    const float w = kept_or_measured(text, format, -1.0f, [&] { return fn(text, format); });
    return w < 0 ? 60.0f : w;
}

float measure_text_height(std::u16string_view text, TextFormatId format, float width) {
    auto fn = layout_hooks().text_height;
    if (!fn) return -1;
    if (!format_wraps(format)) width = kOneLine;   // one line whatever the width: one key
    return kept_or_measured(text, format, width, [&] { return fn(text, format, width); });
}

LayoutHooks& layout_hooks() {
    static LayoutHooks hooks;
    return hooks;
}

void drop_text_measurements() { measurements().kept.clear(); }
