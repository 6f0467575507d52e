#include "maintenance/cache_cleanup.h"

#include "common/text.h"

namespace {

constexpr CacheTarget kTargets[] = {
    {u"\\Crashpad\\reports", u"Crash reports (2022+)"},
    {u"\\Crashpad\\pending", u"Pending crash reports (2022+)"},
    {u"\\Temp", u"CDR temp files"},
    {u"\\Workspace\\Temp", u"Workspace temp files"},
    {u"\\Data\\ThumbnailCache", u"Thumbnail cache (2021+)"},
    {u"\\Draw\\PreviewCache", u"Preview cache (X6-2024)"},
    {u"\\Draw\\ExtensionsUnpacked", u"Plugin unpack cache (2017+)"},
};

}  // namespace

std::span<const CacheTarget> cache_targets() { return kTargets; }

CleanupSkip cleanup_move_failed_skip(std::u16string_view label, std::u16string_view error) {
    if (error.empty()) return {std::u16string(label) + u": in use - close CDR first", SkipReason::InUse};
    return {std::u16string(label) + u": " + std::u16string(error), SkipReason::Failed};
}

CleanupSkip cleanup_not_present_skip(std::u16string_view label) {
    return {std::u16string(label) + u": not present, skipped", SkipReason::Absent};
}

std::u16string cleanup_no_versions_line() { return u"[Cleanup] No installed CDR version found."; }

std::u16string cleanup_found_line(size_t versions) {
    return u"[Cleanup] Found " + u16_decimal_unsigned(versions) + u" CDR version(s), cleaning...";
}

std::vector<ReportLine> cleanup_version_lines(std::u16string_view version, const CacheCleanupResult& r,
                                              uint64_t& total) {
    std::vector<ReportLine> lines;
    if (r.ok) {
        lines.push_back({u"  [" + std::u16string(version) + u"] moved " + u16_decimal_unsigned(r.moved.size()) +
                         u" item(s), freed ~" + u16_decimal_unsigned(r.bytes_freed / 1024) + u" KB"});
        total += r.bytes_freed;
    }
    for (const CleanupSkip& skip : r.skipped) {
        if (skip.reason == SkipReason::Absent) continue;
        lines.push_back({u"      Skipped " + skip.text, skip.reason == SkipReason::Failed ? LineTone::Error : LineTone::Normal});
    }
    return lines;
}

std::u16string cleanup_summary_line(uint64_t total) {
    if (total > 0)
        return u"[Cleanup] Done, freed ~" + u16_decimal_unsigned(total / 1024) +
               u" KB total. Backups in %APPDATA%\\Tovrin\\backup - use 'Restore' to roll back.";
    return u"[Cleanup] Nothing to clean (caches empty, or CDR is holding them).";
}

std::u16string cleanup_cancelled_line(uint32_t moved, uint32_t left) {
    return u"[Cleanup] Cancelled: " + u16_decimal_unsigned(moved) + u" folder(s) moved, " + u16_decimal_unsigned(left) +
           u" left in place.";
}

std::u16string restore_no_backup_line() { return u"[Restore] No backup available."; }

ReportLine restore_result_line(bool restored, std::u16string_view folder, std::u16string_view error) {
    if (restored) return {u"[Restore] Restored from " + std::u16string(folder) + u"."};
    // A backup without its manifest cannot be restored; with one, nothing was left to do.
    return {u"[Restore] " + std::u16string(error), error == kManifestNotFound ? LineTone::Error : LineTone::Normal};
}
