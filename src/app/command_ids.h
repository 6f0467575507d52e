// What the window's buttons do: one command per button, and the Cancel control of the status bar.
#pragma once
#include <cstdint>

enum class CommandId : uint8_t {
    Refresh,
    Scan,
    Capture,
    Dashboard,
    Printer,
    Clean,
    Restore,
    Optimize,
    Slim,
    Update,
    Submit,
    Network,
    CopyReport,
    ClearReport,
    Site,
    Cancel,
    Watch,      // the hang watch's toggle: no action of the action thread, it runs beside them
    SaveDump,
};

// The command's name in lower case ("slim", "copy_report"), as the window's status query
// tells other programs which action runs.
const char16_t* command_name(CommandId command);

// Whether a click on the command's button runs it while another action is still running: the
// report's Copy and Clear, opening the web page, Cancel and the hang watch's toggle do; every other command is an action
// of its own and waits its turn.
bool command_runs_while_busy(CommandId command);
