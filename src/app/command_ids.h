// Ids of the window's clickable regions: the command of each button, and the id ranges of the
// tabs, instance rows and language chips (base + position).
#pragma once
#include <cstdint>

enum CommandId : uint32_t {
    kCmdRefresh = 500,
    kCmdScan = 501,
    kCmdCapture = 502,
    kCmdDashboard = 503,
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
    kCmdCancel = 990,   // stops the running slim batch or cleanup at its next safe point
    kCmdSite = 9001,
};

// Whether a command runs while an action is running: copying and clearing the report,
// opening the web page and Cancel do; every other command is an action and waits its turn.
bool command_runs_while_busy(CommandId command);

constexpr uint32_t kTabIdBase = 300;            // + tab index
constexpr uint32_t kInstanceRowIdBase = 4000;   // + position in the instance list
constexpr uint32_t kLanguageChipIdBase = 4100;  // + position in the language list
