// CorelDRAW settings optimisation (command 507): undo levels and the welcome screen, after
// the version's registry key has been exported to a .reg file.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "report/report_log.h"

struct SettingsResult {
    bool ok = false;                       // the version key was opened and the adjustments attempted
    std::u16string backup_file;            // the .reg export
    std::vector<std::u16string> adjusted;  // one text per adjustment made or skipped
    std::u16string error;
};

// The one version the command works on.
inline constexpr std::u16string_view kSettingsVersion = u"18.0";
inline constexpr unsigned kUndoLevels = 30;

// "Software\Corel\CorelDRAW\<version>", below HKEY_CURRENT_USER.
std::u16string settings_key_path(std::u16string_view version);

// <app data>\regbackup\settings_<timestamp>.reg
std::u16string settings_backup_file(std::u16string_view app_data, std::u16string_view timestamp);

// The command line of the export, with every argument quoted; reg_exe is the full path
// of reg.exe in the system directory and comes first as the program's own name.
std::u16string reg_export_command_line(std::u16string_view reg_exe, std::u16string_view version,
                                       std::u16string_view backup_file);

std::u16string undo_adjusted_text(unsigned previous);

// The report lines of a result, in order.
std::vector<ReportLine> settings_report_lines(const SettingsResult& result);

inline constexpr std::u16string_view kUndoSkippedText = u"Undo levels: Preferences key not found, skipped";
inline constexpr std::u16string_view kWelcomeText = u"Welcome screen disabled";
inline constexpr std::u16string_view kCannotLaunchReg = u"Cannot launch reg.exe";
inline constexpr std::u16string_view kCannotOpenKey =
    u"Cannot open CDR settings key (that version may not be installed)";
inline constexpr std::u16string_view kExportFailed = u"Registry backup failed, settings not changed";
inline constexpr std::u16string_view kExportTimedOut = u"Registry backup timed out, settings not changed";
inline constexpr std::u16string_view kSettingsRunningText =
    u"Settings should be optimized while CDR is closed\n(otherwise CDR overwrites them on exit).\n\nClose CDR first, "
    u"or continue anyway?";
