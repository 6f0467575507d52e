// Settings optimisation on Windows: registry export with reg.exe, then the two values, for
// every CorelDRAW version key of the user.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "maintenance/settings_optimizer.h"

// The version keys under HKCU\Software\Corel\CorelDRAW, in version order.
std::vector<std::u16string> settings_versions();

// One version: its key exported to a .reg file named by the timestamp and the version, then
// the values changed; nothing changes unless the export is on disk.
SettingsResult optimize_settings(std::u16string_view version, std::u16string_view timestamp);

// Every version key, each exported before any value of it changes.
std::vector<VersionSettings> optimize_every_version();

void run_optimize_settings_action();
