// Settings optimisation on Windows: registry export with reg.exe, then the two values.
#pragma once
#include <string_view>

#include "maintenance/settings_optimizer.h"

SettingsResult optimize_settings(std::u16string_view version);

// With cdr_running (the instance list, as last refreshed, is not empty) it asks first.
void run_optimize_settings_action(bool cdr_running);
void run_optimize_settings_action();   // asks when the instance list is not empty
