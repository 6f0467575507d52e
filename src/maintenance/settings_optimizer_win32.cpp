/*
 * Sets the undo levels and turns off the welcome screen in the registry for each CorelDRAW version
 * key of the user. One press takes one timestamp, lists the keys and handles them in turn: find a
 * free backup name, open the key, export it with reg.exe, then write the values. A version that
 * fails returns its error before anything is written, and the loop goes on with the next one. The
 * collected outcomes become report lines at the end.
 */
#include "maintenance/settings_optimizer_win32.h"

#include <windows.h>

#include "common/app_data_win32.h"
#include "common/ask_win32.h"
#include "common/file_system_win32.h"
#include "common/timestamp.h"
#include "common/win32_handles.h"
#include "common/win32_text.h"
#include "maintenance/cache_cleanup.h"
#include "maintenance/coreldraw_running_win32.h"
#include "report/report_log.h"

namespace {

// In milliseconds, so ten seconds for each version's export.
constexpr DWORD kExportWaitMs = 10000;

// Runs "reg export" and waits for it. reg.exe is started by its full path in the system
// directory, never through the search path or a shell, so nothing planted in the current
// folder runs and nothing in the backup path is expanded.
std::u16string export_settings_key(std::u16string_view version, std::u16string_view backup_file) {
    wchar_t system_dir[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryW(system_dir, MAX_PATH);
    // On success n is the length without the terminator; when the buffer is too small it is the
    // size needed, so n of MAX_PATH or more means there is no usable path.
    if (n == 0 || n >= MAX_PATH) return std::u16string(kCannotLaunchReg);
    const std::wstring reg_exe = std::wstring(system_dir, n) + L"\\reg.exe";
    // Kept in a string that can be modified, because CreateProcessW may write into the command
    // line it is given.
    std::wstring command = to_wide(reg_export_command_line(from_wide(reg_exe), version, backup_file));
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(reg_exe.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &si, &pi))
        return std::u16string(kCannotLaunchReg);
    const Handle process(pi.hProcess), thread(pi.hThread);
    const DWORD waited = WaitForSingleObject(process.get(), kExportWaitMs);
    // Starts as a failure, so an exit code that cannot be read counts as a failed export.
    DWORD exit_code = 1;
    if (waited == WAIT_OBJECT_0) GetExitCodeProcess(process.get(), &exit_code);
    if (waited != WAIT_OBJECT_0) return std::u16string(kExportTimedOut);
    // The values are only changed when the backup that undoes the change is on disk.
    if (exit_code != 0 || !path_exists(backup_file)) return std::u16string(kExportFailed);
    // An empty text means success; the caller takes anything else as the error.
    return {};
}

}  // namespace

std::vector<std::u16string> settings_versions() {
    RegistryKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, to_wide(kCorelDrawKeyPath).c_str(), 0, KEY_ENUMERATE_SUB_KEYS, key.receive()) !=
        ERROR_SUCCESS)
        return {};
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        // Set again for each key: the call takes the room in the buffer here and replaces it with
        // the length of the name.
        DWORD length = 256;
        const LONG rc = RegEnumKeyExW(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_MORE_DATA) continue;   // a name too long for a version
        if (rc != ERROR_SUCCESS) break;
        names.push_back(from_wide(std::wstring_view(name, length)));
    }
    return settings_versions_in_order(std::move(names));
}

SettingsResult optimize_settings(std::u16string_view version, std::u16string_view timestamp) {
    SettingsResult r;
    const std::u16string own = app_data_dir();
    if (!own.empty()) ensure_directory(own + u"\\regbackup");
    // A name of its own: an export never overwrites an earlier one.
    unsigned n = 1;
    // The first try has n = 1 and no suffix; if that file exists, the next try ends in "-2", then
    // "-3".
    do r.backup_file = settings_backup_file(own, timestamp, version, n++);
    while (path_exists(r.backup_file) && n < 1000);

    RegistryKey key;
    // Opened before the export, so a missing key gets its own message and reg.exe is not started
    // for it. The two subkeys below are opened relative to this handle.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, to_wide(settings_key_path(version)).c_str(), 0, KEY_SET_VALUE,
                      key.receive()) != ERROR_SUCCESS) {
        r.error = kCannotOpenKey;
        return r;
    }
    // Without an app data folder the backup path would begin at "\regbackup", so this counts as a
    // failed export and nothing is written.
    r.error = own.empty() ? std::u16string(kExportFailed) : export_settings_key(version, r.backup_file);
    if (!r.error.empty()) return r;

    RegistryKey prefs;
    if (RegOpenKeyExW(key.get(), L"Draw\\Preferences", 0, KEY_QUERY_VALUE | KEY_SET_VALUE, prefs.receive()) ==
        ERROR_SUCCESS) {
        DWORD previous = 0, type = 0, size = sizeof(previous);
        // A value that is missing, of another type or of another size is reported as 0, as in
        // "Undo levels 0 -> 30".
        if (RegQueryValueExW(prefs.get(), L"UndoLevel", nullptr, &type, reinterpret_cast<BYTE*>(&previous), &size) !=
                ERROR_SUCCESS ||
            type != REG_DWORD || size != sizeof(previous))
            previous = 0;
        const DWORD levels = kUndoLevels;
        RegSetValueExW(prefs.get(), L"UndoLevel", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&levels), sizeof(levels));
        r.adjusted.push_back(undo_adjusted_text(previous));
    } else {
        r.adjusted.push_back(std::u16string(kUndoSkippedText));
    }
    RegistryKey state;
    // Without this subkey the step is passed over with no line in the report, unlike the undo
    // levels above.
    if (RegOpenKeyExW(key.get(), L"Draw\\State", 0, KEY_SET_VALUE, state.receive()) == ERROR_SUCCESS) {
        const DWORD off = 0;
        RegSetValueExW(state.get(), L"StartupDialog", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off), sizeof(off));
        r.adjusted.push_back(std::u16string(kWelcomeText));
    }
    r.ok = true;
    return r;
}

std::vector<VersionSettings> optimize_every_version() {
    const std::u16string timestamp = make_timestamp();
    std::vector<VersionSettings> done;
    for (std::u16string& version : settings_versions()) {
        SettingsResult r = optimize_settings(version, timestamp);
        // The name is moved only now, because optimize_settings was given a view of it.
        done.push_back({std::move(version), std::move(r)});
    }
    return done;
}

void run_optimize_settings_action() {
    // The question comes up only while CorelDRAW runs; answering no leaves before any key is read
    // or exported.
    if (coreldraw_running_now() && !ask_yes_no(kSettingsRunningText, kNoticeCaption, MB_ICONWARNING)) return;
    append_report_lines(settings_report_lines(optimize_every_version()));
}
