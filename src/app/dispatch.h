// What a click on a region means: the state change it makes, or the command to run.
#pragma once
#include <cstdint>

#include "app/layout.h"

enum class ClickEffect { None, Tab, Instance, Language, Command };

struct ClickOutcome {
    ClickEffect effect = ClickEffect::None;
    uint32_t command = 0;   // for ClickEffect::Command
};

// Command ids of the buttons.
enum CommandId : uint32_t {
    kCmdRefresh = 500,
    kCmdScan = 501,
    kCmdCapture = 502,
    kCmdMetrics = 503,
    kCmdPrinter = 504,
    kCmdClean = 505,
    kCmdRestore = 506,
    kCmdOptimize = 507,
    kCmdSlim = 508,
    kCmdUpdate = 509,
    kCmdSubmit = 510,
    kCmdNetwork = 511,
    kCmdCopyReport = 980,
    kCmdClearReport = 981,
    kCmdSite = 9001,
};

bool is_command(uint32_t id);

// Applies the state change of a click on a tab, an instance row or a language chip; for a
// button, says which command to run. The caller saves preferences, retitles the window,
// runs the command and repaints.
ClickOutcome apply_click(const Region& region);
