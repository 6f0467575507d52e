// Settings optimisation against the real registry of the test prefix, with the real reg.exe.
#include <gtest/gtest.h>

#include <regex>

#include "common/ask_win32.h"
#include "common/text.h"
#include "maintenance/settings_optimizer_win32.h"
#include "target/fake_target_win32.h"
#include "target/instances.h"
#include "wintest_util.h"

namespace {

const wchar_t* kVersionKey = L"Software\\Corel\\CorelDRAW\\18.0";
// Worked out once, when the test program starts. The test that redirects AppData later does not
// change this path, so the cleanup in the fixture still aims at the usual folder.
const fs::path kRegBackup = fs::path(roaming()) / L"Tovrin\\regbackup";
// A fixed stamp lets the tests predict file names and lets two runs collide on purpose, which the
// clock would only do by chance.
constexpr char16_t kStamp[] = u"20240303_140509";

std::wstring version_key(const wchar_t* version) { return std::wstring(L"Software\\Corel\\CorelDRAW\\") + version; }

// A value (or only the key, for a null name) below a version's key.
void set_dword_of(const wchar_t* version, const std::wstring& subkey, const wchar_t* name, DWORD value) {
    // The call creates missing parent keys as well, so a test can name a deep subkey straight
    // away. With a null name the subkey exists but holds no value, a state the optimizer treats
    // differently from a missing subkey. A failed assertion leaves only this helper; the calling
    // test carries on.
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (version_key(version) + subkey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &k, nullptr),
              ERROR_SUCCESS);
    if (name) RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(k);
}
void set_dword(const std::wstring& subkey, const wchar_t* name, DWORD value) { set_dword_of(L"18.0", subkey, name, value); }

// The value, or -1 when it is absent.
long long get_dword_of(const wchar_t* version, const std::wstring& subkey, const wchar_t* name) {
    // The result is wider than a DWORD so that -1 cannot be mistaken for a stored value, not even
    // 0xFFFFFFFF. A value of another registry type also counts as absent, because the query
    // accepts only a DWORD.
    DWORD value = 0, size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, (version_key(version) + subkey).c_str(), name, RRF_RT_REG_DWORD, nullptr, &value,
                     &size) != ERROR_SUCCESS)
        return -1;
    return value;
}
long long get_dword(const std::wstring& subkey, const wchar_t* name) { return get_dword_of(L"18.0", subkey, name); }

// A .reg export (UTF-16 with its byte-order mark) as text.
std::wstring read_export(const std::u16string& file) {
    const std::string bytes = read_bytes(to_wide(file));
    // A missing or too short file gives an empty text. Without this check the subtraction of the
    // two mark bytes below would wrap around to a huge length.
    if (bytes.size() < 2) return {};
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
}

// Returns the exit code of reg.exe, or a made-up one: 999 if it could not be started, 998 if its
// code could not be read. Callers expect 0, so both fail their check.
DWORD run_reg(std::wstring args) {
    wchar_t sys[MAX_PATH];
    GetSystemDirectoryW(sys, MAX_PATH);
    const std::wstring exe = std::wstring(sys) + L"\\reg.exe";
    std::wstring command = L"\"" + exe + L"\" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line it is given, hence the modifiable string. The
    // program is also passed by its full path, so no search decides which reg.exe runs.
    if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                        &pi))
        return 999;
    // If the wait times out the process is still running, and the code read next is STILL_ACTIVE
    // (259), which is not 0 and so counts as a failure too.
    WaitForSingleObject(pi.hProcess, 20000);
    DWORD code = 998;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

// Each test starts and ends without the user's Software\Corel tree and without the export folder.
// Both are deleted outright, so this must run only where they are disposable. Message boxes are
// answered by the test helpers in between, and the instance list is emptied so that no entry from
// another test causes a question.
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

// Runs the whole command as a user would. UndoLevel goes from 100 to 30, and StartupDialog is
// created as 0 because its subkey exists. That makes five lines: heading, backup, two adjustments
// and the restart hint.
TEST_F(SettingsTest, ExportsThenAdjustsAndTheExportImportsBack) {
    set_dword(L"\\Draw\\Preferences", L"UndoLevel", 100);
    set_dword(L"\\Draw\\State", nullptr, 0);
    run_optimize_settings_action();
    const std::vector<std::u16string> report = take_report();
    ASSERT_EQ(report.size(), 5u);
    EXPECT_EQ(report[0], u"[Settings] CorelDRAW 18.0");
    const std::wstring backup_line = to_wide(report[1]);
    std::wsmatch m;
    // The command takes its stamp from the clock, so the name is matched by shape and the path is
    // taken from the first group. The match refers into backup_line, which is why that string has
    // a name and outlives it.
    ASSERT_TRUE(std::regex_match(backup_line, m,
                                 std::wregex(L"\\[Settings\\] Registry backup: (.*\\\\settings_\\d{8}_\\d{6}_18\\.0\\.reg)")))
        << from_wide(backup_line).size();
    const fs::path file = m[1].str();
    EXPECT_EQ(file.parent_path(), kRegBackup);
    EXPECT_EQ(report[2], u"    Adjusted Undo levels 100 -> 30");
    EXPECT_EQ(report[3], u"    Adjusted Welcome screen disabled");
    EXPECT_EQ(report[4], u"[Settings] Restart CDR to take effect.");
    EXPECT_EQ(get_dword(L"\\Draw\\Preferences", L"UndoLevel"), 30);
    EXPECT_EQ(get_dword(L"\\Draw\\State", L"StartupDialog"), 0);

    // The export holds the values from before the change and imports back.
    const std::string exported = read_bytes(file);
    ASSERT_GE(exported.size(), 2u);
    EXPECT_EQ(exported.substr(0, 2), "\xFF\xFE");
    // 7 is neither the old value nor the adjusted one, so the 100 read afterwards can only have
    // come from the import.
    set_dword(L"\\Draw\\Preferences", L"UndoLevel", 7);
    EXPECT_EQ(run_reg(L"import \"" + file.wstring() + L"\""), 0u);
    EXPECT_EQ(get_dword(L"\\Draw\\Preferences", L"UndoLevel"), 100);
    EXPECT_TRUE(asked().empty());
}

// An absent value and an absent subkey are handled differently. A missing UndoLevel counts as 0
// and is set to 30. A missing Preferences key is reported as skipped, while a missing State key is
// passed over without a word.
TEST_F(SettingsTest, MissingValuesAndSubkeys) {
    set_dword(L"\\Draw\\Preferences", nullptr, 0);
    SettingsResult r = optimize_settings(u"18.0", kStamp);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.adjusted, (std::vector<std::u16string>{u"Undo levels 0 -> 30"}));
    EXPECT_EQ(get_dword(L"\\Draw\\Preferences", L"UndoLevel"), 30);
    EXPECT_EQ(get_dword(L"\\Draw\\State", L"StartupDialog"), -1);

    // Now the other way round: State exists and Preferences does not. The run still counts as a
    // success, since a skipped adjustment is no error.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Corel");
    set_dword(L"\\Draw\\State", nullptr, 0);
    r = optimize_settings(u"18.0", kStamp);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.adjusted,
              (std::vector<std::u16string>{u"Undo levels: Preferences key not found, skipped", u"Welcome screen disabled"}));
    // Neither subkey is created.
    HKEY k = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, (std::wstring(kVersionKey) + L"\\Draw\\Preferences").c_str(), 0,
                            KEY_READ, &k),
              ERROR_SUCCESS);
}

// Without any version key the command says so plainly, exports nothing and changes nothing.
TEST_F(SettingsTest, NoVersionKeySaysSoPlainly) {
    const std::vector<std::u16string> none = {
        u"[Settings] No CorelDRAW settings found: HKCU\\Software\\Corel\\CorelDRAW holds no version key. Nothing was "
        u"changed."};
    run_optimize_settings_action();
    EXPECT_EQ(take_report(), none) << "no Corel key at all";
    // Keys that are no version: other programs' data, a renamed copy.
    for (const wchar_t* other : {L"Shared", L"18.0_old", L"Languages"}) set_dword_of(other, L"\\Draw\\Preferences", L"UndoLevel", 100);
    run_optimize_settings_action();
    EXPECT_EQ(take_report(), none) << "only keys that are no version";
    EXPECT_EQ(get_dword_of(L"18.0_old", L"\\Draw\\Preferences", L"UndoLevel"), 100);
    // The folder may be missing or empty, since either means that nothing was exported; only a
    // file in it fails the check.
    EXPECT_FALSE(fs::exists(kRegBackup) && !fs::is_empty(kRegBackup));
    // Asked for one that is absent, the version's own error.
    const SettingsResult r = optimize_settings(u"18.0", kStamp);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, u"Cannot open CDR settings key (that version may not be installed)");
}

// Every version key of the user, in version order, each under its heading, each exported to a
// file of its own before any of its values changes.
TEST_F(SettingsTest, EveryVersionGetsItsOwnExportAndHeading) {
    // The keys are created out of order and each has a different set of subkeys. As text "9.0"
    // would sort last, so its place at the front shows that the numbers are compared.
    set_dword_of(L"24.0", L"\\Draw\\Preferences", L"UndoLevel", 50);
    set_dword_of(L"18.0", L"\\Draw\\Preferences", L"UndoLevel", 100);
    set_dword_of(L"18.0", L"\\Draw\\State", nullptr, 0);
    set_dword_of(L"9.0", L"\\Draw\\State", nullptr, 0);
    set_dword_of(L"Shared", L"\\Draw\\Preferences", L"UndoLevel", 7);
    EXPECT_EQ(settings_versions(), (std::vector<std::u16string>{u"9.0", u"18.0", u"24.0"}));
    const std::vector<VersionSettings> done = optimize_every_version();
    ASSERT_EQ(done.size(), 3u);
    // The expected report is built from the results themselves, because the stamp in the file
    // names comes from the clock. The adjustments are compared with fixed texts further down, so a
    // wrong one cannot confirm itself.
    std::vector<std::u16string> expected;
    for (const VersionSettings& v : done) {
        EXPECT_TRUE(v.result.ok) << u16_to_ascii(v.version);
        EXPECT_EQ(fs::path(to_wide(v.result.backup_file)).parent_path(), kRegBackup);
        EXPECT_TRUE(ends_with_ignoring_case(v.result.backup_file, u"_" + v.version + u".reg"));
        expected.push_back(u"[Settings] CorelDRAW " + v.version);
        expected.push_back(u"[Settings] Registry backup: " + v.result.backup_file);
        for (const std::u16string& a : v.result.adjusted) expected.push_back(u"    Adjusted " + a);
    }
    expected.push_back(u"[Settings] Restart CDR to take effect.");
    EXPECT_EQ(texts(settings_report_lines(done)), expected);
    // Each version shows its own mix: 9.0 has only State, 18.0 has both subkeys and 24.0 only
    // Preferences. No adjustment carries over from one version to the next.
    EXPECT_EQ(done[0].result.adjusted,
              (std::vector<std::u16string>{u"Undo levels: Preferences key not found, skipped", u"Welcome screen disabled"}));
    EXPECT_EQ(done[1].result.adjusted, (std::vector<std::u16string>{u"Undo levels 100 -> 30", u"Welcome screen disabled"}));
    EXPECT_EQ(done[2].result.adjusted, (std::vector<std::u16string>{u"Undo levels 50 -> 30"}));
    EXPECT_EQ(get_dword_of(L"24.0", L"\\Draw\\Preferences", L"UndoLevel"), 30);
    EXPECT_EQ(get_dword_of(L"18.0", L"\\Draw\\State", L"StartupDialog"), 0);
    EXPECT_EQ(get_dword_of(L"Shared", L"\\Draw\\Preferences", L"UndoLevel"), 7);
    // Each export holds its own key, with the values from before.
    const std::wstring e18 = read_export(done[1].result.backup_file), e24 = read_export(done[2].result.backup_file);
    EXPECT_NE(e18.find(L"[HKEY_CURRENT_USER\\Software\\Corel\\CorelDRAW\\18.0\\Draw\\Preferences]"), std::wstring::npos);
    // Exports write a DWORD in hexadecimal: 64 is 100 and, in the other file, 32 is 50. Both are
    // the old values, so each export was made before its version was changed.
    EXPECT_NE(e18.find(L"\"UndoLevel\"=dword:00000064"), std::wstring::npos);
    EXPECT_EQ(e18.find(L"CorelDRAW\\24.0"), std::wstring::npos);
    EXPECT_NE(e24.find(L"\"UndoLevel\"=dword:00000032"), std::wstring::npos);
    EXPECT_EQ(e24.find(L"CorelDRAW\\18.0"), std::wstring::npos);
}

// A second run within the same second exports to a new file: the first export, which holds
// the values from before both runs, is kept.
TEST_F(SettingsTest, ASecondRunKeepsTheFirstExport) {
    // The first run exports 100 and sets 30, so the second export holds 30, written as 1e. Had
    // both used one name, the second would have replaced the only copy of the original 100.
    set_dword(L"\\Draw\\Preferences", L"UndoLevel", 100);
    const SettingsResult first = optimize_settings(u"18.0", kStamp);
    const SettingsResult second = optimize_settings(u"18.0", kStamp);
    // Both runs must have worked before their files are compared, as a failed run may have no
    // export to read.
    ASSERT_TRUE(first.ok && second.ok);
    EXPECT_NE(first.backup_file, second.backup_file);
    EXPECT_TRUE(ends_with_ignoring_case(second.backup_file, u"settings_20240303_140509_18.0-2.reg"));
    EXPECT_NE(read_export(first.backup_file).find(L"\"UndoLevel\"=dword:00000064"), std::wstring::npos);
    EXPECT_NE(read_export(second.backup_file).find(L"\"UndoLevel\"=dword:0000001e"), std::wstring::npos);
}

TEST_F(SettingsTest, FailedExportChangesNothing) {
    set_dword(L"\\Draw\\Preferences", L"UndoLevel", 100);
    set_dword(L"\\Draw\\State", nullptr, 0);
    // A file where the export folder should be: reg.exe cannot write the backup.
    write_bytes(kRegBackup, 1);
    // The backup comes first and its failure ends the work on this version. UndoLevel stays 100,
    // StartupDialog is not created, and with nothing adjusted the restart hint is missing as well.
    run_optimize_settings_action();
    EXPECT_EQ(take_report(), (std::vector<std::u16string>{u"[Settings] CorelDRAW 18.0",
                                                          u"[Settings] Registry backup failed, settings not changed"}));
    EXPECT_EQ(get_dword(L"\\Draw\\Preferences", L"UndoLevel"), 100);
    EXPECT_EQ(get_dword(L"\\Draw\\State", L"StartupDialog"), -1);
    fs::remove(kRegBackup);
}

TEST_F(SettingsTest, BackupPathIsNotExpandedByAShell) {
    // %APPDATA% with a percent sign and an ampersand in it: the export still lands there.
    set_dword(L"\\Draw\\Preferences", L"UndoLevel", 50);
    // If a shell handled the command line, %PATH% would be replaced and the ampersand would split
    // the command, so the export would not arrive under the reported name.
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
    // The type is saved along with the data, because this value may hold variables that are
    // expanded on reading and would lose that if it were put back as a plain string.
    const bool had = RegQueryValueExW(shell, L"AppData", nullptr, &type, reinterpret_cast<BYTE*>(saved), &saved_size) ==
                     ERROR_SUCCESS;
    // Written as a plain string so that the percent signs are not expanded when the value is read.
    RegSetValueExW(shell, L"AppData", 0, REG_SZ, reinterpret_cast<const BYTE*>(odd.c_str()),
                   DWORD((odd.size() + 1) * sizeof(wchar_t)));
    const SettingsResult r = optimize_settings(u"18.0", kStamp);
    // Put back right after the one call that needs the change and before the first check, so that
    // a failing or skipped test does not leave the saved setting redirected.
    if (had) RegSetValueExW(shell, L"AppData", 0, type, reinterpret_cast<const BYTE*>(saved), saved_size);
    RegCloseKey(shell);
    // The reported path shows whether the redirection took effect. If not, the run used the usual
    // folder and proves nothing about odd characters, so the test is skipped and not failed.
    if (r.backup_file.find(u"%PATH%") == std::u16string::npos) {
        remove_tree(odd);
        GTEST_SKIP() << "the shell folder could not be redirected here";
    }
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(fs::exists(to_wide(r.backup_file)));
    EXPECT_EQ(get_dword(L"\\Draw\\Preferences", L"UndoLevel"), 30);
    // The fixture does not know this folder, so it is removed here as well as on the skip path.
    remove_tree(odd);
}

// Answering No ends the command before the export. There is then no backup, no change and no
// report line, unlike a failed export, which does print an error.
TEST_F(SettingsTest, RunningCorelDrawAsksFirstAndNoChangesNothing) {
    set_dword(L"\\Draw\\Preferences", L"UndoLevel", 100);
    FakeTarget cdr;
    ASSERT_TRUE(launch_fake_target(cdr, L"--hang-on-request"));
    // The answer must be set before the action starts, because the question is asked and answered
    // inside that call.
    next_answer() = IDNO;
    run_optimize_settings_action();
    // Asked exactly once; the entry is also needed by the checks that follow, so a wrong count
    // stops the test.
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

// An instance that has exited since the list was last refreshed is no reason to ask.
TEST_F(SettingsTest, AnExitedCorelDrawIsNoReasonToAsk) {
    set_dword(L"\\Draw\\Preferences", L"UndoLevel", 100);
    // The entry is made by hand and no program is started for it, so it stands for an instance
    // that has gone.
    instance_list().push_back(CdrInstance{4242, 4243, nullptr, u"C:\\Corel\\CorelDRW.exe", u"18.0"});
    run_optimize_settings_action();
    EXPECT_TRUE(asked().empty());
    // The list is empty afterwards, so the command refreshed it and dropped the stale entry before
    // deciding whether to ask. Deciding from the old list would have raised the question for
    // nothing.
    EXPECT_TRUE(instance_list().empty());
    EXPECT_EQ(get_dword(L"\\Draw\\Preferences", L"UndoLevel"), 30);
}
