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
#include "report/action_progress.h"
#include "report/report_log.h"
#include "target/instances.h"

namespace {

std::u16string version_base(std::u16string_view appdata, std::u16string_view version_folder) {
    return std::u16string(appdata) + u"\\Corel\\" + std::u16string(version_folder);
}

}  // namespace

uint32_t present_cache_folders(std::u16string_view version_folder) {
    const std::u16string appdata = roaming_app_data();
    if (appdata.empty()) return 0;
    uint32_t present = 0;
    for (const CacheTarget& t : cache_targets())
        if (path_exists(version_base(appdata, version_folder) + std::u16string(t.relative_path))) ++present;
    return present;
}

CacheCleanupResult clean_caches(std::u16string_view version_folder, uint32_t moved_before) {
    CacheCleanupResult r;
    const std::u16string appdata = roaming_app_data();
    if (appdata.empty()) {
        r.skipped.push_back({u"Cannot locate %APPDATA%"});
        return r;
    }
    const std::u16string base = version_base(appdata, version_folder);
    const std::u16string own = app_data_dir();
    const std::u16string run = own + u"\\backup\\" +
                               backup_run_folder_name(make_timestamp(), coreldraw_version_tag(version_folder));
    if (own.empty() || !ensure_directory(run)) {
        r.skipped.push_back({u"Failed to create backup directory"});
        return r;
    }
    // The manifest is on disk before anything moves: a folder is never moved without the
    // record that lets Restore put it back.
    std::vector<std::u16string> sources;
    for (const CacheTarget& t : cache_targets()) sources.push_back(base + std::u16string(t.relative_path));
    if (!write_manifest_file(run + u"\\manifest.txt", sources)) {
        r.skipped.push_back({u"Failed to write backup manifest"});
        return r;
    }
    for (size_t i = 0; i < sources.size(); ++i) {
        // Between two folders is the safe point: a folder is moved whole or not at all.
        if (cancel_requested()) {
            r.cancelled = true;
            for (size_t j = i; j < sources.size(); ++j)
                if (path_exists(sources[j])) ++r.left;
            break;
        }
        const std::u16string label(cache_targets()[i].label);
        if (!path_exists(sources[i])) {
            r.skipped.push_back(cleanup_not_present_skip(label));
            continue;
        }
        const uint64_t size = directory_size(sources[i]);
        std::u16string error;
        if (move_to_path(sources[i], run + u"\\" + u16_decimal_unsigned(i), error)) {
            r.moved.push_back(label);
            r.bytes_freed += size;
            report_progress({ProgressKind::CleanupFolders, moved_before + uint32_t(r.moved.size())});
        } else {
            r.skipped.push_back(cleanup_move_failed_skip(label, error));
        }
    }
    r.ok = !r.moved.empty();
    return r;
}

std::vector<std::u16string> list_backup_folders() {
    const std::u16string own = app_data_dir();
    if (own.empty()) return {};
    const std::u16string root = own + u"\\backup";
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW data{};
    if (const FindHandle find(FindFirstFileW(to_wide(root + u"\\*").c_str(), &data)); find) {
        do {
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) names.push_back(from_wide(data.cFileName));
        } while (FindNextFileW(find.get(), &data));
    }
    std::vector<std::u16string> folders;
    for (const std::u16string& name : newest_first(std::move(names))) folders.push_back(root + u"\\" + name);
    return folders;
}

bool restore_from_backup(std::u16string_view run_folder, std::u16string& error) {
    const std::u16string run(run_folder);
    std::vector<std::u16string> lines;
    if (!read_manifest_file(run + u"\\manifest.txt", lines)) {
        error = kManifestNotFound;
        return false;
    }
    bool restored = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        const std::u16string source = run + u"\\" + u16_decimal_unsigned(i);
        if (!path_exists(source) || path_exists(lines[i])) continue;
        std::u16string ignored;
        if (move_to_path(source, lines[i], ignored)) restored = true;
    }
    if (!restored) error = kNothingToRestore;
    return restored;
}

void run_cache_cleanup_action(bool cdr_running) {
    if (cdr_running && !ask_yes_no(kCleanupRunningText, kNoticeCaption, MB_ICONWARNING)) return;
    const std::vector<std::u16string> versions = list_coreldraw_versions();
    if (versions.empty()) {
        append_report_line(cleanup_no_versions_line());
        return;
    }
    append_report_line(cleanup_found_line(versions.size()));
    uint64_t total = 0;
    uint32_t moved = 0, left = 0;
    bool cancelled = false;
    for (const std::u16string& v : versions) {
        if (cancel_requested()) {
            // A version not begun gets no backup run of its own.
            cancelled = true;
            left += present_cache_folders(v);
            continue;
        }
        const CacheCleanupResult r = clean_caches(v, moved);
        moved += uint32_t(r.moved.size());
        left += r.left;
        cancelled = cancelled || r.cancelled;
        append_report_lines(cleanup_version_lines(v, r, total));
    }
    if (cancelled) append_report_line(cleanup_cancelled_line(moved, left), LineTone::Warning);
    append_report_line(cleanup_summary_line(total));
}

void run_cache_cleanup_action() { run_cache_cleanup_action(!instance_list().empty()); }

void run_restore_action() {
    const std::vector<std::u16string> folders = list_backup_folders();
    if (folders.empty()) {
        append_report_line(restore_no_backup_line());
        return;
    }
    std::u16string error;
    const bool restored = restore_from_backup(folders.front(), error);
    append_report_lines({restore_result_line(restored, folders.front(), error)});
}
