/*
 * Turns a progress record into status text by filling the marks of a translated template, and
 * hands records between threads under one mutex. Each put overwrites the last record, so nothing
 * queues. The seconds of a service wait are worked out only on reading.
 */
#include "app/progress_status.h"

#include <algorithm>
#include <string_view>

#include "common/text.h"
#include "i18n/strings.h"

std::u16string progress_status_text(const Progress& p, bool stopping) {
    if (stopping) return tr("progress_stopping");
    if (p.kind == ProgressKind::None) return {};
    switch (p.kind) {
        case ProgressKind::SlimFile:
            return fill_marks(tr("progress_slim"), {{u"i", u16_decimal_unsigned(p.index)},
                                                    {u"n", u16_decimal_unsigned(p.count)},
                                                    {u"name", p.name},
                                                    {u"percent", u16_decimal_unsigned(p.percent)}});
        case ProgressKind::CleanupFolders: return fill_marks(tr("progress_cleanup"), {{u"i", u16_decimal_unsigned(p.index)}});
        case ProgressKind::LoadingSymbols: return tr("progress_symbols");
        case ProgressKind::ContactingService:
            return fill_marks(tr("progress_update"), {{u"seconds", u16_decimal_unsigned(p.seconds)}});
        case ProgressKind::None: break;
    }
    return {};
}

void ProgressMailbox::put(Progress progress, int64_t now_ms) {
    const std::lock_guard lock(mutex_);
    // A repeat of the same kind keeps the start time; a new kind, or the first after a clear,
    // restarts it.
    if (!progress_ || progress_->kind != progress.kind) since_ms_ = now_ms;
    progress_ = std::move(progress);
}

std::optional<Progress> ProgressMailbox::newest(int64_t now_ms) const {
    const std::lock_guard lock(mutex_);
    std::optional<Progress> p = progress_;
    // Started at 10000 and read at 12500, the copy says 2 seconds; the stored record stays as put.
    if (p && p->kind == ProgressKind::ContactingService && now_ms > since_ms_)
        p->seconds = uint32_t((now_ms - since_ms_) / 1000);
    return p;
}

void ProgressMailbox::clear() {
    const std::lock_guard lock(mutex_);
    progress_.reset();
}
