// Cache cleanup (command 505) and restore (command 506) on Windows.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "maintenance/cache_cleanup.h"

// Moves the cache folders of one version into a new backup run.
CacheCleanupResult clean_caches(std::u16string_view version_folder);

// Full paths of the backup run folders, newest first.
std::vector<std::u16string> list_backup_folders();

// Moves the run's folders back where the manifest says they came from, unless something
// exists there again. True when at least one folder went back.
bool restore_from_backup(std::u16string_view run_folder, std::u16string& error);

void run_cache_cleanup_action();
void run_restore_action();
