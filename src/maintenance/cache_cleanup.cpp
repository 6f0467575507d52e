/*
 * Decides which folders the cleanup moves and where Restore may put them back, and words the
 * report lines of both. The table of cache targets ties the two commands together: a position in
 * it numbers the manifest line and the backup subfolder, and restore_target_for checks a line
 * against that same position. Results gathered by the disk code come in as plain structures and
 * leave as lines with a tone. Nothing here touches the disk.
 */
#include "maintenance/cache_cleanup.h"

#include "common/text.h"
#include "maintenance/backup_store.h"

namespace {

// Existing backups depend on these positions and paths. Reordering the entries or inserting one in
// the middle would make restore_target_for compare old manifest lines with the wrong target and
// refuse them; a new entry at the end keeps the old numbers valid.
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

namespace {

// A folder name Windows keeps as written: no separators, wildcards, stream colons or control
// characters, and no trailing dot or space (which Windows would drop, naming another folder).
bool plain_folder_name(std::u16string_view name) {
    if (name.empty() || name.back() == u'.' || name.back() == u' ') return false;
    for (char16_t c : name)
        if (c < 0x20 || std::u16string_view(u"<>:\"/\\|?*").find(c) != std::u16string_view::npos) return false;
    return true;
}

}  // namespace

// The manifest is text on disk that may have been edited, so a line is only matched against what
// the cleanup could have written, and the result is built anew rather than copied from it.
std::u16string restore_target_for(std::u16string_view line, size_t index, std::u16string_view roaming,
                                  std::u16string_view tag) {
    if (index >= std::size(kTargets)) return {};
    const std::u16string named = normalized_path(line), base = normalized_path(roaming);
    if (named.empty() || base.empty()) return {};
    // A normalized root such as "C:\" already ends in a backslash; other folders need one added.
    // The closing backslash keeps a sibling such as "Corel2" from matching.
    const std::u16string corel = base + (base.back() == u'\\' ? u"Corel\\" : u"\\Corel\\");
    if (!starts_with_ignoring_case(named, corel)) return {};
    const std::u16string_view below = std::u16string_view(named).substr(corel.size());
    const std::u16string_view relative = kTargets[index].relative_path;
    // The line must be longer than the relative path, so the version name is not empty and the
    // subtraction below cannot wrap around.
    if (below.size() <= relative.size() || !ends_with_ignoring_case(below, relative)) return {};
    const std::u16string_view version = below.substr(0, below.size() - relative.size());
    // A suffix match alone is not enough. At index 2, "\Temp" also ends "CorelDRAW Graphics Suite
    // 2024\Workspace\Temp", which leaves "CorelDRAW Graphics Suite 2024\Workspace" as the version;
    // its backslash gets it refused. The tag comparison then keeps a run of one version from being
    // put back into another.
    if (!plain_folder_name(version) || !is_coreldraw_version_folder(version) ||
        ascii_lower(coreldraw_version_tag(version)) != ascii_lower(tag))
        return {};
    return corel + std::u16string(version) + std::u16string(relative);
}

CleanupSkip cleanup_move_failed_skip(std::u16string_view label, std::u16string_view error) {
    // move_to_path clears its error for access denied as well as for sharing violations, so both
    // are reported as in use.
    if (error.empty()) return {std::u16string(label) + u": in use - close CDR first", SkipReason::InUse};
    return {std::u16string(label) + u": " + std::u16string(error), SkipReason::Failed};
}

CleanupSkip cleanup_not_present_skip(std::u16string_view label) {
    return {std::u16string(label) + u": not present, skipped", SkipReason::Absent};
}

CleanupSkip cleanup_link_skip(std::u16string_view label) {
    return {std::u16string(label) + u": a link, or reached through one - left in place, its target untouched",
            SkipReason::Link};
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
        // The total is kept in bytes, so rounding down to whole KB happens once per printed line
        // and does not add up: two versions of 1536 bytes print 1 KB each but 3 KB in the summary.
        total += r.bytes_freed;
    }
    for (const CleanupSkip& skip : r.skipped) {
        if (skip.reason == SkipReason::Absent) continue;
        const LineTone tone = skip.reason == SkipReason::Failed ? LineTone::Error
                              : skip.reason == SkipReason::Link ? LineTone::Warning
                                                                : LineTone::Normal;
        lines.push_back({u"      Skipped " + skip.text, tone});
    }
    return lines;
}

std::u16string cleanup_summary_line(uint64_t total) {
    // The test is on bytes, not on folders moved: moving only empty folders also ends in the
    // "Nothing to clean" line.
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

std::u16string restore_all_done_line() {
    return u"[Restore] Nothing left to restore: every cleanup in the backup has been restored.";
}

std::vector<ReportLine> restore_run_lines(std::u16string_view run_folder, const RunRestore& outcome, bool one_of_several) {
    // Refusals come first, so they are reported whether or not another folder of the run went
    // back.
    std::vector<ReportLine> lines = outcome.refusals;
    const std::u16string run(run_folder);
    if (outcome.restored) {
        lines.push_back({u"[Restore] Restored from " + run + u"."});
    } else {
        // A backup without its manifest cannot be restored; with one, nothing was left to do.
        const LineTone tone = outcome.error == kManifestNotFound ? LineTone::Error : LineTone::Normal;
        lines.push_back({u"[Restore] " + (one_of_several ? run + u": " : u"") + outcome.error, tone});
    }
    return lines;
}

ReportLine restore_refused_line(std::u16string_view manifest, size_t index, std::u16string_view line, bool through_link) {
    return {u"[Restore] Refused line " + u16_decimal_unsigned(index + 1) + u" of " + std::u16string(manifest) + u": " +
                std::u16string(line) +
                (through_link ? u" (reached through a link)" : u" (not a CorelDRAW cache folder of this backup)"),
            LineTone::Warning};
}

ReportLine restore_refused_folder_line(std::u16string_view folder) {
    return {u"[Restore] Refused " + std::u16string(folder) + u": a link or a file, not a folder of the backup",
            LineTone::Warning};
}
