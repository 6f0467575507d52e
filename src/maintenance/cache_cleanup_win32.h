// Cache cleanup (command 505) and restore (command 506) on Windows.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "maintenance/cache_cleanup.h"
#include "report/report_log.h"

// Moves the cache folders of one version into the run folder <clean_id>_<version tag>.
// Links, and folders reached through one, stay where they are. After each folder moved it
// reports the folders moved so far (moved_before of earlier versions, and this one's); before
// each folder it stops when a cancel was requested (report/action_progress.h).
CacheCleanupResult clean_caches(std::u16string_view version_folder, std::u16string_view clean_id,
                                uint32_t moved_before = 0);

// How many of the version's cache folders are there now.
uint32_t present_cache_folders(std::u16string_view version_folder);

// Names of the run folders below backup\, in enumeration order; links are left out.
std::vector<std::u16string> backup_run_names();

// Moves one run's folders back where its manifest says they came from, unless something is
// there again. Only real folders of the run go back, and only to the cache folder of a
// CorelDRAW version that their manifest line stands for; anything else is refused.
RunRestore restore_run(std::u16string_view run_folder);

// One press of Restore: every run of the newest Clean that is not restored yet, marked
// restored once nothing in it is left to put back. The report lines, in order.
std::vector<ReportLine> restore_last_cleanup();

void run_cache_cleanup_action();
void run_restore_action();
