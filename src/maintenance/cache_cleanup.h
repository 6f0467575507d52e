// Cache cleanup and restore: which folders are moved, and the report lines of both commands.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "report/report_log.h"

struct CacheTarget {
    std::u16string_view relative_path;   // below %APPDATA%\Corel\<version folder>
    std::u16string_view label;
};

// In this order: the index is the backup subfolder's name and the manifest line.
std::span<const CacheTarget> cache_targets();

// Where Restore may put backup subfolder `index` back: the manifest line must name cache
// target `index` of a CorelDRAW version folder directly under <roaming>\Corel whose version
// tag is the run's `tag`, once normalized (normalized_path), letter case aside. Returns that
// folder, spelled <roaming>\Corel\<version folder><relative path>; empty for a line that
// names anything else.
std::u16string restore_target_for(std::u16string_view line, size_t index, std::u16string_view roaming,
                                  std::u16string_view tag);

// A folder that was not moved, or why nothing was.
enum class SkipReason {
    Absent,   // the folder is not there: not reported
    InUse,    // CorelDRAW holds it
    Link,     // a junction or symbolic link, or reached through one: neither it nor its target moves
    Failed,   // the move, or the backup it needs, went wrong
};
struct CleanupSkip {
    std::u16string text;
    SkipReason reason = SkipReason::Failed;

    bool operator==(const CleanupSkip&) const = default;
};

struct CacheCleanupResult {
    bool ok = false;                    // at least one folder was moved
    std::vector<std::u16string> moved;  // labels
    std::vector<CleanupSkip> skipped;   // one per folder not moved, or the reason for none
    uint64_t bytes_freed = 0;
    bool cancelled = false;             // a cancel stopped it before the last folder
    uint32_t left = 0;                  // folders there but not moved, because of the cancel
};

// A target whose move failed; an empty error means the folder is in use.
CleanupSkip cleanup_move_failed_skip(std::u16string_view label, std::u16string_view error);
CleanupSkip cleanup_not_present_skip(std::u16string_view label);
CleanupSkip cleanup_link_skip(std::u16string_view label);

std::u16string cleanup_no_versions_line();
std::u16string cleanup_found_line(size_t versions);
// The lines of one version's result, in report order; adds what it freed to `total`.
std::vector<ReportLine> cleanup_version_lines(std::u16string_view version, const CacheCleanupResult& result,
                                              uint64_t& total);
std::u16string cleanup_summary_line(uint64_t total);
// "[Cleanup] Cancelled: M folder(s) moved, L left in place."
std::u16string cleanup_cancelled_line(uint32_t moved, uint32_t left);

// What Restore did with one run folder.
struct RunRestore {
    bool restored = false;              // at least one folder went back
    bool finished = true;               // nothing is left that a later Restore could still put back
    std::u16string error;               // when nothing went back: kManifestNotFound or kNothingToRestore
    std::vector<ReportLine> refusals;   // what it would not touch, one line each
};

std::u16string restore_no_backup_line();
std::u16string restore_all_done_line();
// The lines of one run: its refusals, then the outcome. When one Restore handles several runs
// (the versions of one Clean), an outcome without a restored folder names its run.
std::vector<ReportLine> restore_run_lines(std::u16string_view run_folder, const RunRestore& outcome, bool one_of_several);
// A manifest line that names no cache folder of this backup, or one reached through a link.
ReportLine restore_refused_line(std::u16string_view manifest, size_t index, std::u16string_view line, bool through_link);
// A folder inside the backup that is a link or no folder at all: nothing is moved out of it.
ReportLine restore_refused_folder_line(std::u16string_view folder);

// Errors of restore_run.
inline constexpr std::u16string_view kManifestNotFound = u"Backup manifest.txt not found";
inline constexpr std::u16string_view kNothingToRestore = u"Nothing to restore (target folders may already exist again)";
inline constexpr std::u16string_view kCleanupRunningText =
    u"CorelDRAW is running. It is recommended to close CDR before cleaning the cache,\notherwise some files "
    u"will be skipped because they are in use.\n\nContinue anyway?";
inline constexpr std::u16string_view kNoticeCaption = u"Notice";
