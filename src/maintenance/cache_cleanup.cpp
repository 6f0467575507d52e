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

std::u16string str(std::u16string_view s) { return std::u16string(s); }

}  // namespace

std::span<const CacheTarget> cache_targets() { return kTargets; }

std::u16string cleanup_move_failed_text(std::u16string_view label, std::u16string_view error) {
    return str(label) + u": " + (error.empty() ? u"in use - close CDR first" : str(error));
}

std::u16string cleanup_not_present_text(std::u16string_view label) { return str(label) + u": not present, skipped"; }

std::u16string cleanup_no_versions_line() { return u"[Cleanup] No installed CDR version found."; }

std::u16string cleanup_found_line(size_t versions) {
    return u"[Cleanup] Found " + u16_decimal_unsigned(versions) + u" CDR version(s), cleaning...";
}

std::vector<std::u16string> cleanup_version_lines(std::u16string_view version, const CacheCleanupResult& r,
                                                  uint64_t& total) {
    std::vector<std::u16string> lines;
    if (r.ok) {
        lines.push_back(u"  [" + str(version) + u"] moved " + u16_decimal_unsigned(r.moved.size()) +
                        u" item(s), freed ~" + u16_decimal_unsigned(r.bytes_freed / 1024) + u" KB");
        total += r.bytes_freed;
    }
    for (const std::u16string& s : r.skipped)
        if (s.find(u"not present") == std::u16string::npos) lines.push_back(u"      Skipped " + s);
    return lines;
}

std::u16string cleanup_summary_line(uint64_t total) {
    if (total > 0)
        return u"[Cleanup] Done, freed ~" + u16_decimal_unsigned(total / 1024) +
               u" KB total. Backups in %APPDATA%\\Tovrin\\backup - use 'Restore' to roll back.";
    return u"[Cleanup] Nothing to clean (caches empty, or CDR is holding them).";
}

std::u16string restore_no_backup_line() { return u"[Restore] No backup available."; }

std::u16string restore_result_line(bool restored, std::u16string_view folder, std::u16string_view error) {
    if (restored) return u"[Restore] Restored from " + str(folder) + u".";
    return u"[Restore] " + str(error);
}
