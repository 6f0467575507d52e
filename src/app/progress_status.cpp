#include "app/progress_status.h"

#include <algorithm>
#include <string_view>

#include "common/text.h"
#include "i18n/strings.h"

namespace {

// The text of `key` with each "{name}" replaced by its value, in one pass: a value (a file
// name) is never searched for marks itself.
std::u16string fill(std::string_view key, std::initializer_list<std::pair<std::u16string_view, std::u16string>> values) {
    const std::u16string& pattern = tr(key);
    std::u16string text;
    for (size_t at = 0; at < pattern.size();) {
        const size_t open = pattern.find(u'{', at), close = pattern.find(u'}', open);
        if (open == std::u16string::npos || close == std::u16string::npos) {
            text.append(pattern, at);
            break;
        }
        text.append(pattern, at, open - at);
        const std::u16string_view name = std::u16string_view(pattern).substr(open + 1, close - open - 1);
        const auto* value = std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.first == name; });
        if (value != values.end()) text += value->second;
        else text.append(pattern, open, close - open + 1);
        at = close + 1;
    }
    return text;
}

}  // namespace

std::u16string progress_status_text(const Progress& p, bool stopping) {
    if (stopping) return tr("progress_stopping");
    if (p.kind == ProgressKind::None) return {};
    switch (p.kind) {
        case ProgressKind::SlimFile:
            return fill("progress_slim", {{u"i", u16_decimal_unsigned(p.index)},
                                          {u"n", u16_decimal_unsigned(p.count)},
                                          {u"name", p.name},
                                          {u"percent", u16_decimal_unsigned(p.percent)}});
        case ProgressKind::CleanupFolders: return fill("progress_cleanup", {{u"i", u16_decimal_unsigned(p.index)}});
        case ProgressKind::LoadingSymbols: return tr("progress_symbols");
        case ProgressKind::ContactingService:
            return fill("progress_update", {{u"seconds", u16_decimal_unsigned(p.seconds)}});
        case ProgressKind::None: break;
    }
    return {};
}

void ProgressMailbox::put(Progress progress, int64_t now_ms) {
    const std::lock_guard lock(mutex_);
    if (!progress_ || progress_->kind != progress.kind) since_ms_ = now_ms;
    progress_ = std::move(progress);
}

std::optional<Progress> ProgressMailbox::newest(int64_t now_ms) const {
    const std::lock_guard lock(mutex_);
    std::optional<Progress> p = progress_;
    if (p && p->kind == ProgressKind::ContactingService && now_ms > since_ms_)
        p->seconds = uint32_t((now_ms - since_ms_) / 1000);
    return p;
}

void ProgressMailbox::clear() {
    const std::lock_guard lock(mutex_);
    progress_.reset();
}
