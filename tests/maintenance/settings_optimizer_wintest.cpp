// Settings optimisation against the real registry of the test prefix, with the real reg.exe.
#include <gtest/gtest.h>

#include <regex>

#include "common/ask_win32.h"
#include "maintenance/settings_optimizer_win32.h"
#include "target/instances.h"
#include "wintest_util.h"

namespace {

const wchar_t* kVersionKey = L"Software\\Corel\\CorelDRAW\\18.0";
const fs::path kRegBackup = fs::path(roaming()) / L"Tovrin\\regbackup";

void set_dword(const std::wstring& subkey, const wchar_t* name, DWORD value) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (std::wstring(kVersionKey) + subkey).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    if (name) RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(k);
}

// The value, or -1 when it is absent.
long long get_dword(const std::wstring& subkey, const wchar_t* name) {
    DWORD value = 0, size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, (std::wstring(kVersionKey) + subkey).c_str(), name, RRF_RT_REG_DWORD, nullptr,
                     &value, &size) != ERROR_SUCCESS)
        return -1;
    return value;
}

DWORD run_reg(std::wstring args) {
    wchar_t sys[MAX_PATH];
    GetSystemDirectoryW(sys, MAX_PATH);
    const std::wstring exe = std::wstring(sys) + L"\\reg.exe";
    std::wstring command = L"\"" + exe + L"\" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                        &pi))
        return 999;
    WaitForSingleObject(pi.hProcess, 20000);
    DWORD code = 998;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

struct SettingsTest : testing::Test {
    void SetUp() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Corel");
        remove_tree(kRegBackup);
        start_answering();
        instance_list().clear();
    }
    void TearDown() override {
        stop_answering();
        instance_list().clear();
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Corel");
        remove_tree(kRegBackup);
    }
};

}  // namespace

TEST_F(SettingsTest, ExportsThenAdjustsAndTheExportImportsBack) {
    set_dword(L"\\Draw\\Preferences", L"UndoLevel", 100);
    set_dword(L"\\Draw\\State", nullptr, 0);
    run_optimize_settings_action();
    const std::vector<std::u16string> report = take_report();
    ASSERT_EQ(report.size(), 4u);
    const std::wstring backup_line = to_wide(report[0]);
    std::wsmatch m;
    ASSERT_TRUE(std::regex_match(backup_line, m, std::wregex(L"\\[Settings\\] Registry backup: (.*\\\\settings_\\d{8}_\\d{6}\\.reg)")))
        << from_wide(backup_line).size();
    const fs::path file = m[1].str();
    EXPECT_EQ(file.parent_path(), kRegBackup);
    EXPECT_EQ(report[1], u"    Adjusted Undo levels 100 -> 30");
    EXPECT_EQ(report[2], u"    Adjusted Welcome screen disabled");
    EXPECT_EQ(report[3], u"[Settings] Restart CDR to take effect.");
    EXPECT_EQ(get_dword(L"\\Draw\\Preferences", L"UndoLevel"), 30);
    EXPECT_EQ(get_dword(L"\\Draw\\State", L"StartupDialog"), 0);

    // The export holds the values from before the change and imports back.
    const std::string exported = read_bytes(file);
    ASSERT_GE(exported.size(), 2u);
    EXPECT_EQ(exported.substr(0, 2), "\xFF\xFE");
    set_dword(L"\\Draw\\Preferences", L"UndoLevel", 7);
    EXPECT_EQ(run_reg(L"import \"" + file.wstring() + L"\""), 0u);
    EXPECT_EQ(get_dword(L"\\Draw\\Preferences", L"UndoLevel"), 100);
    EXPECT_TRUE(asked().empty());
}

TEST_F(SettingsTest, MissingValuesAndSubkeys) {
    set_dword(L"\\Draw\\Preferences", nullptr, 0);
    SettingsResult r = optimize_settings(u"18.0");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.adjusted, (std::vector<std::u16string>{u"Undo levels 0 -> 30"}));
    EXPECT_EQ(get_dword(L"\\Draw\\Preferences", L"UndoLevel"), 30);
    EXPECT_EQ(get_dword(L"\\Draw\\State", L"StartupDialog"), -1);

    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Corel");
    set_dword(L"\\Draw\\State", nullptr, 0);
    r = optimize_settings(u"18.0");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.adjusted,
              (std::vector<std::u16string>{u"Undo levels: Preferences key not found, skipped", u"Welcome screen disabled"}));
    // Neither subkey is created.
    HKEY k = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, (std::wstring(kVersionKey) + L"\\Draw\\Preferences").c_str(), 0,
                            KEY_READ, &k),
              ERROR_SUCCESS);
}

TEST_F(SettingsTest, AbsentVersionKeyLogsOnlyTheError) {
    set_dword(L"", nullptr, 0);
    RegDeleteTreeW(HKEY_CURRENT_USER, kVersionKey);
    RegDeleteKeyW(HKEY_CURRENT_USER, kVersionKey);
    run_optimize_settings_action();
    EXPECT_EQ(take_report(), (std::vector<std::u16string>{
                                 u"[Settings] Cannot open CDR settings key (that version may not be installed)"}));
}

TEST_F(SettingsTest, FailedExportChangesNothing) {
    set_dword(L"\\Draw\\Preferences", L"UndoLevel", 100);
    set_dword(L"\\Draw\\State", nullptr, 0);
    // A file where the export folder should be: reg.exe cannot write the backup.
    write_bytes(kRegBackup, 1);
    run_optimize_settings_action();
    EXPECT_EQ(take_report(),
              (std::vector<std::u16string>{u"[Settings] Registry backup failed, settings not changed"}));
    EXPECT_EQ(get_dword(L"\\Draw\\Preferences", L"UndoLevel"), 100);
    EXPECT_EQ(get_dword(L"\\Draw\\State", L"StartupDialog"), -1);
    fs::remove(kRegBackup);
}

TEST_F(SettingsTest, BackupPathIsNotExpandedByAShell) {
    // %APPDATA% with a percent sign and an ampersand in it: the export still lands there.
    set_dword(L"\\Draw\\Preferences", L"UndoLevel", 50);
    const std::wstring odd = L"C:\\tovrin %PATH% & x";
    remove_tree(odd);
    fs::create_directories(odd);
    HKEY shell = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER,
                              L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders", 0, nullptr,
                              0, KEY_ALL_ACCESS, nullptr, &shell, nullptr),
              ERROR_SUCCESS);
    wchar_t saved[MAX_PATH] = {};
    DWORD saved_size = sizeof(saved), type = 0;
    const bool had = RegQueryValueExW(shell, L"AppData", nullptr, &type, reinterpret_cast<BYTE*>(saved), &saved_size) ==
                     ERROR_SUCCESS;
    RegSetValueExW(shell, L"AppData", 0, REG_SZ, reinterpret_cast<const BYTE*>(odd.c_str()),
                   DWORD((odd.size() + 1) * sizeof(wchar_t)));
    const SettingsResult r = optimize_settings(u"18.0");
    if (had) RegSetValueExW(shell, L"AppData", 0, type, reinterpret_cast<const BYTE*>(saved), saved_size);
    RegCloseKey(shell);
    if (r.backup_file.find(u"%PATH%") == std::u16string::npos) {
        remove_tree(odd);
        GTEST_SKIP() << "the shell folder could not be redirected here";
    }
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(fs::exists(to_wide(r.backup_file)));
    EXPECT_EQ(get_dword(L"\\Draw\\Preferences", L"UndoLevel"), 30);
    remove_tree(odd);
}

TEST_F(SettingsTest, RunningCorelDrawAsksFirstAndNoChangesNothing) {
    set_dword(L"\\Draw\\Preferences", L"UndoLevel", 100);
    instance_list().push_back(CdrInstance{4242, 4243, nullptr, u"C:\\Corel\\CorelDRW.exe", u"18.0"});
    next_answer() = IDNO;
    run_optimize_settings_action();
    ASSERT_EQ(asked().size(), 1u);
    EXPECT_EQ(asked()[0].owner, nullptr);
    EXPECT_EQ(asked()[0].caption, L"Notice");
    EXPECT_EQ(asked()[0].text, L"Settings should be optimized while CDR is closed\n(otherwise CDR overwrites them on "
                               L"exit).\n\nClose CDR first, or continue anyway?");
    EXPECT_EQ(asked()[0].type, UINT(MB_YESNO | MB_ICONWARNING));
    EXPECT_TRUE(take_report().empty());
    EXPECT_EQ(get_dword(L"\\Draw\\Preferences", L"UndoLevel"), 100);
    EXPECT_FALSE(fs::exists(kRegBackup) && !fs::is_empty(kRegBackup));
}
