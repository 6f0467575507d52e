// CorelDRAW settings optimisation (command 507): undo levels and the welcome screen of every
// CorelDRAW version the user has settings for, each after its registry key has been exported
// to a .reg file.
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

// One version's outcome, under its own heading in the report.
struct VersionSettings {
    std::u16string version;   // the key's name, such as "24.0"
    SettingsResult result;
};

inline constexpr unsigned kUndoLevels = 30;

// Where CorelDRAW keeps a key per version, below HKEY_CURRENT_USER.
inline constexpr std::u16string_view kCorelDrawKeyPath = u"Software\\Corel\\CorelDRAW";

// "Software\Corel\CorelDRAW\<version>", below HKEY_CURRENT_USER.
std::u16string settings_key_path(std::u16string_view version);

// A subkey of kCorelDrawKeyPath that is a version's settings: "<major>.<minor>" in digits.
bool is_settings_version_key(std::u16string_view name);

// The version keys in version order (18.0 before 24.0 before 100.0), others left out.
std::vector<std::u16string> settings_versions_in_order(std::vector<std::u16string> names);

// <app data>\regbackup\settings_<timestamp>_<version>.reg; with n of 2 or more
// settings_<timestamp>_<version>-<n>.reg, for a second run within one second, whose export
// must not overwrite the first (that one holds the values from before both).
std::u16string settings_backup_file(std::u16string_view app_data, std::u16string_view timestamp,
                                    std::u16string_view version, unsigned n = 1);

// The command line of the export, with every argument quoted; reg_exe is the full path
// of reg.exe in the system directory and comes first as the program's own name.
std::u16string reg_export_command_line(std::u16string_view reg_exe, std::u16string_view version,
                                       std::u16string_view backup_file);

std::u16string undo_adjusted_text(unsigned previous);

// The report lines of one press: a heading per version with its lines, then the restart hint
// when any version was adjusted; a plain line when there is no version at all.
std::vector<ReportLine> settings_report_lines(const std::vector<VersionSettings>& versions);

inline constexpr std::u16string_view kUndoSkippedText = u"Undo levels: Preferences key not found, skipped";
inline constexpr std::u16string_view kWelcomeText = u"Welcome screen disabled";
inline constexpr std::u16string_view kCannotLaunchReg = u"Cannot launch reg.exe";
inline constexpr std::u16string_view kNoSettingsLine =
    u"[Settings] No CorelDRAW settings found: HKCU\\Software\\Corel\\CorelDRAW holds no version key. Nothing was "
    u"changed.";
inline constexpr std::u16string_view kCannotOpenKey =
    u"Cannot open CDR settings key (that version may not be installed)";
inline constexpr std::u16string_view kExportFailed = u"Registry backup failed, settings not changed";
inline constexpr std::u16string_view kExportTimedOut = u"Registry backup timed out, settings not changed";
inline constexpr std::u16string_view kSettingsRunningText =
    u"Settings should be optimized while CDR is closed\n(otherwise CDR overwrites them on exit).\n\nClose CDR first, "
    u"or continue anyway?";
