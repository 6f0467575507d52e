// Cache cleanup (command 505) and restore (command 506) on Windows.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "maintenance/cache_cleanup.h"

// Moves the cache folders of one version into a new backup run. After each folder moved it
// reports the folders moved so far (moved_before of earlier versions, and this one's); before
// each folder it stops when a cancel was requested (report/action_progress.h).
CacheCleanupResult clean_caches(std::u16string_view version_folder, uint32_t moved_before = 0);

// How many of the version's cache folders are there now.
uint32_t present_cache_folders(std::u16string_view version_folder);

// Full paths of the backup run folders, newest first.
std::vector<std::u16string> list_backup_folders();

// Moves the run's folders back where the manifest says they came from, unless something
// exists there again. True when at least one folder went back.
bool restore_from_backup(std::u16string_view run_folder, std::u16string& error);

// With cdr_running (the instance list, as last refreshed, is not empty) it asks first.
void run_cache_cleanup_action(bool cdr_running);
void run_cache_cleanup_action();   // asks when the instance list is not empty
void run_restore_action();
