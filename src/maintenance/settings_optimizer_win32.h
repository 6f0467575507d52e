// Settings optimisation on Windows: registry export with reg.exe, then the two values.
#pragma once
#include <string_view>

#include "maintenance/settings_optimizer.h"

SettingsResult optimize_settings(std::u16string_view version);

void run_optimize_settings_action();
