/*
 * Runs the Clean and Restore commands, from the question about a running CorelDRAW to the report.
 * A Clean takes one id, then gives each version folder a run of its own: a manifest of full paths,
 * and the cache folders renamed into numbered subfolders. Restore goes through the Cleans from
 * newest to oldest, stops at the first with unmarked runs, and moves their subfolders back to the
 * paths that pass its checks. The number links manifest line, subfolder and cache target, so all
 * three must keep one order. Runs that need no further attempt get a marker file.
 */
#include "maintenance/cache_cleanup_win32.h"

#include <windows.h>

#include "common/app_data_win32.h"
#include "common/ask_win32.h"
#include "common/file_system_win32.h"
#include "common/text.h"
#include "common/timestamp.h"
#include "common/win32_handles.h"
#include "common/win32_text.h"
#include "maintenance/backup_store.h"
#include "maintenance/backup_store_win32.h"
#include "maintenance/coreldraw_running_win32.h"
#include "report/action_progress.h"
#include "report/report_log.h"

// Used for versions a cancel kept from being started: it counts what is there without creating a
// run or moving anything.
uint32_t present_cache_folders(std::u16string_view version_folder) {
    const std::u16string appdata = roaming_app_data();
    if (appdata.empty()) return 0;
    const std::u16string base = appdata + u"\\Corel\\" + std::u16string(version_folder);
    uint32_t present = 0;
    for (const CacheTarget& t : cache_targets())
        if (path_exists(base + std::u16string(t.relative_path))) ++present;
    return present;
}

CacheCleanupResult clean_caches(std::u16string_view version_folder, std::u16string_view clean_id, uint32_t moved_before) {
    CacheCleanupResult r;
    const std::u16string appdata = roaming_app_data();
    if (appdata.empty()) {
        r.skipped.push_back({u"Cannot locate %APPDATA%"});
        return r;
    }
    const std::u16string corel = appdata + u"\\Corel";
    const std::u16string own = app_data_dir();
    const std::u16string run =
        own + u"\\backup\\" + backup_run_folder_name(clean_id, coreldraw_version_tag(version_folder));
    // The empty test must come first: without its own folder, run would begin with "\backup" and
    // ensure_directory would create it at the root of the current drive.
    if (own.empty() || !ensure_directory(run)) {
        r.skipped.push_back({u"Failed to create backup directory"});
        return r;
    }
    // The manifest is on disk before anything moves: a folder is never moved without the
    // record that lets Restore put it back.
    std::vector<std::u16string> sources;
    std::vector<std::u16string> below_corel;   // "<version folder>\<relative path>"
    // Lists every target, present or not, so that line i stays target i. Leaving out absent
    // folders would shift the later lines, and Restore would refuse them.
    for (const CacheTarget& t : cache_targets()) {
        below_corel.push_back(std::u16string(version_folder) + std::u16string(t.relative_path));
        sources.push_back(corel + u"\\" + below_corel.back());
    }
    if (!write_manifest_file(run + u"\\manifest.txt", sources)) {
        r.skipped.push_back({u"Failed to write backup manifest"});
        return r;
    }
    for (size_t i = 0; i < sources.size(); ++i) {
        // Between two folders is the safe point: a folder is moved whole or not at all.
        if (cancel_requested()) {
            r.cancelled = true;
            // Counts from i, the folder not yet tried, and only folders that exist, so absent
            // caches do not appear as left in place.
            for (size_t j = i; j < sources.size(); ++j)
                if (path_exists(sources[j])) ++r.left;
            break;
        }
        const std::u16string label(cache_targets()[i].label);
        if (!path_exists(sources[i])) {
            r.skipped.push_back(cleanup_not_present_skip(label));
            continue;
        }
        // Moving a link, or a folder reached through one, would take the contents of a folder
        // that lives elsewhere away from its own place.
        if (passes_through_link(corel, below_corel[i])) {
            r.skipped.push_back(cleanup_link_skip(label));
            continue;
        }
        // Measured before the move, because afterwards nothing is left at this path. It is added
        // to the total only when the move succeeds.
        const uint64_t size = directory_size(sources[i]);
        std::u16string error;
        // The subfolder takes the target's index, not a running count: if target 0 is absent and
        // target 1 moves, the run holds "1" and no "0".
        if (move_to_path(sources[i], run + u"\\" + u16_decimal_unsigned(i), error)) {
            r.moved.push_back(label);
            r.bytes_freed += size;
            // Progress runs on across versions: with 3 folders moved before this version, its
            // first move reports 4.
            report_progress({ProgressKind::CleanupFolders, moved_before + uint32_t(r.moved.size())});
        } else {
            r.skipped.push_back(cleanup_move_failed_skip(label, error));
        }
    }
    r.ok = !r.moved.empty();
    return r;
}

// Names come in file system order and include "." and ".."; cleans_newest_first drops those and
// does the sorting.
std::vector<std::u16string> backup_run_names() {
    const std::u16string own = app_data_dir();
    if (own.empty()) return {};
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW data{};
    if (const FindHandle find(FindFirstFileW(to_wide(own + u"\\backup\\*").c_str(), &data)); find) {
        do {
            // A link is no folder of the backup: nothing is ever taken out of one.
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                names.push_back(from_wide(data.cFileName));
        } while (FindNextFileW(find.get(), &data));
    }
    return names;
}

RunRestore restore_run(std::u16string_view run_folder) {
    RunRestore r;
    const std::u16string run(run_folder);
    const std::u16string manifest = run + u"\\manifest.txt";
    std::vector<std::u16string> lines;
    if (!read_manifest_file(manifest, lines)) {
        // finished stays true here, so restore_last_cleanup marks a run without a readable
        // manifest and the next press goes on to other runs.
        r.error = kManifestNotFound;
        return r;
    }
    const std::u16string corel = normalized_path(roaming_app_data()) + u"\\Corel";
    // For "...\backup\T_2024" the last "_" or "\" is the underscore, which gives "2024". Searching
    // for the backslash too keeps an underscore in a parent folder out of the result when the run
    // name has none.
    const std::u16string tag = run.substr(run.find_last_of(u"_\\") + 1);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        const std::u16string source = run + u"\\" + u16_decimal_unsigned(i);
        // The numbered subfolder shows what is still to be done: a successful move takes it away,
        // so a second attempt passes over what is already back.
        const DWORD attributes = GetFileAttributesW(to_wide(source).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) continue;   // never moved here, or back already
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            r.refusals.push_back(restore_refused_folder_line(source));
            continue;
        }
        const std::u16string target = restore_target_for(lines[i], i, roaming_app_data(), tag);
        if (target.empty()) {
            r.refusals.push_back(restore_refused_line(manifest, i, lines[i], false));
            continue;
        }
        // The text checks in restore_target_for cannot see links. A junction inside the Corel
        // folder would send the backup to a place the path does not show.
        if (passes_through_link(corel, std::u16string_view(target).substr(corel.size() + 1))) {
            r.refusals.push_back(restore_refused_line(manifest, i, lines[i], true));
            continue;
        }
        if (path_exists(target)) continue;   // CorelDRAW made it again: left alone, its backup kept
        std::u16string ignored;
        // Only a failed move clears finished. Refused lines and targets that already exist leave
        // it set, so they do not hold the run open for another attempt.
        if (move_to_path(source, target, ignored)) r.restored = true;
        else r.finished = false;   // the next Restore tries it again
    }
    if (!r.restored) r.error = kNothingToRestore;
    return r;
}

std::vector<ReportLine> restore_last_cleanup() {
    const std::u16string own = app_data_dir();
    if (own.empty()) return {{restore_no_backup_line()}};
    const std::u16string root = own + u"\\backup";
    // This covers Tovrin's own folder and "backup"; backup_run_names leaves out linked runs, and
    // restore_run refuses linked subfolders, so links are checked at each level down to the folder
    // moved.
    if (passes_through_link(own, u"backup")) return {restore_refused_folder_line(root)};
    const std::vector<std::u16string> names = backup_run_names();
    if (names.empty()) return {{restore_no_backup_line()}};
    for (const BackupClean& clean : cleans_newest_first(names)) {
        std::vector<std::u16string> pending;
        for (const std::u16string& run : clean.runs)
            if (!path_exists(root + u"\\" + run + u"\\" + std::u16string(kRestoredMarker))) pending.push_back(run);
        // A Clean whose runs are all marked is passed over, which is how repeated presses work
        // back through older Cleans.
        if (pending.empty()) continue;
        std::vector<ReportLine> lines;
        for (const std::u16string& run : pending) {
            const std::u16string folder = root + u"\\" + run;
            const RunRestore outcome = restore_run(folder);
            for (ReportLine& line : restore_run_lines(folder, outcome, pending.size() > 1)) lines.push_back(std::move(line));
            // A run with a failed move stays unmarked, so the next press comes back to this Clean
            // before any older one.
            if (outcome.finished)
                write_whole_file(folder + u"\\" + std::u16string(kRestoredMarker), u16_to_ascii(make_timestamp()) + "\r\n");
        }
        // Returning here limits one press to one Clean, even when nothing in it could be put back.
        return lines;
    }
    return {{restore_all_done_line()}};
}

void run_cache_cleanup_action() {
    if (coreldraw_running_now() && !ask_yes_no(kCleanupRunningText, kNoticeCaption, MB_ICONWARNING)) return;
    const std::vector<std::u16string> versions = list_coreldraw_versions();
    if (versions.empty()) {
        append_report_line(cleanup_no_versions_line());
        return;
    }
    append_report_line(cleanup_found_line(versions.size()));
    // One id for every version of this Clean: one Restore puts them all back.
    const std::u16string clean_id = fresh_clean_id(make_timestamp(), backup_run_names());
    uint64_t total = 0;
    uint32_t moved = 0, left = 0;
    bool cancelled = false;
    for (const std::u16string& v : versions) {
        if (cancel_requested()) {
            // A version not begun gets no backup run of its own.
            cancelled = true;
            left += present_cache_folders(v);
            // Goes on instead of leaving the loop, so the folders of all remaining versions are
            // counted as left.
            continue;
        }
        const CacheCleanupResult r = clean_caches(v, clean_id, moved);
        moved += uint32_t(r.moved.size());
        left += r.left;
        cancelled = cancelled || r.cancelled;
        append_report_lines(cleanup_version_lines(v, r, total));
    }
    if (cancelled) append_report_line(cleanup_cancelled_line(moved, left), LineTone::Warning);
    // Printed after a cancel too, since folders moved before it stay in the backup and their size
    // still counts.
    append_report_line(cleanup_summary_line(total));
}

void run_restore_action() { append_report_lines(restore_last_cleanup()); }
