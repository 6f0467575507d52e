// The environment check and the printer switch against Wine's spooler and registry, with
// printers, fonts and the GDI quota made in this prefix.
#include <gtest/gtest.h>

#include "common/report_texts.h"
#include "common/text.h"
#include "common/win32_text.h"
#include "envcheck/environment_check_win32.h"
#include "envcheck/printer_switch_win32.h"
#include "printer_fixture_win32.h"

namespace {

using namespace fixture;

std::string narrow(const std::u16string& s) { return u16_to_ascii(s); }
std::u16string wide16(const std::wstring& s) { return from_wide(s); }

const wchar_t kPdf[] = L"Microsoft Print to PDF";

// Wine's spooler reports Status as 0 whatever the registry holds, so the offline case here is
// the work-offline attribute; the offline status bit is covered by the native tests.
// The printers of the Wine cases: a name, its port, attributes and status.
struct PrinterCase {
    const char* what;
    const wchar_t* name;
    const wchar_t* port;
    DWORD attributes;
    bool network, offline;
    const char* line;   // the printer line of the report
};

// Two backslashes or IP_ at the start of the port, or the 0x10 bit, make a network printer; the
// 0x400 bit makes an offline one. 0x40 is set in all rows and changes neither flag. The last row
// has a virtual printer's name on an IP_ port: the port wins, so the line is HIGH RISK and lacks
// the virtual suffix.
const PrinterCase kPrinterCases[] = {
    {"UNC port", L"Office Laser", L"\\\\server\\queue", 0x40, true, false, "[HIGH RISK] Default printer: Office Laser"},
    {"IP_ port", L"Office Laser", L"IP_10.0.0.5", 0x40, true, false, "[HIGH RISK] Default printer: Office Laser"},
    {"network attribute", L"Office Laser", L"USB001", 0x40 | 0x10, true, false,
     "[HIGH RISK] Default printer: Office Laser"},
    {"work offline", L"Office Laser", L"USB001", 0x40 | 0x400, false, true, "[HIGH RISK] Default printer: Office Laser"},
    {"local", L"Office Laser", L"USB001", 0x40, false, false, "[OK] Default printer: Office Laser"},
    {"virtual", kPdf, L"PORTPROMPT:", 0x40, false, false,
     "[OK] Default printer: Microsoft Print to PDF (virtual printer - best practice)"},
    {"network PDF name", L"Print to PDF Pro", L"IP_10.0.0.5", 0x40, true, false,
     "[HIGH RISK] Default printer: Print to PDF Pro"},
};

class EnvironmentWine : public testing::Test {
protected:
    void SetUp() override {
        // The report log, the remembered printer and the registry outlive a test, so each test
        // starts by resetting them. Ten fonts grade as OK without advice, which keeps later line
        // positions fixed, and with no quota value the check falls back to 10000.
        clear_report_lines();
        status.clear();
        remembered_printer().clear();
        clear_printers();
        set_font_count(10);
        delete_value(HKEY_LOCAL_MACHINE, kMachineWindowsKey, L"GDIProcessHandleQuota");
    }
    // The question hook outlives the test too; a leftover one would answer for the next test.
    void TearDown() override { set_printer_question(nullptr); }

    // A local printer and the PDF printer, with the first one the default.
    void office_and_pdf(const wchar_t* office_port = L"\\\\server\\queue") {
        // The default port starts with two backslashes, so the office printer grades as a network
        // printer and HIGH RISK unless a test passes another port. A failed ASSERT leaves only
        // this helper, and the calling test goes on.
        ASSERT_TRUE(add_printer(L"Office Laser", office_port));
        ASSERT_TRUE(add_printer(kPdf, L"PORTPROMPT:"));
        ASSERT_TRUE(set_default_device(L"Office Laser", office_port));
        ASSERT_EQ(default_printer(), L"Office Laser");
    }

    std::vector<std::u16string> log() { return report_texts(); }

    // Where the line of an item ("Installed fonts") is in the log; the log's size when it is not.
    size_t item_line(const std::u16string& name) {
        const std::vector<std::u16string> lines = log();
        // The bracket before the name and the colon after it tie the match to an item line,
        // whatever its level; the heading and the advice lines do not have this form.
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(u"] " + name + u": ") != std::u16string::npos) return i;
        return lines.size();
    }

    // One press of the printer button; `status` is what the window's status line then shows.
    void press() {
        // No value leaves the status line as it is, while an empty string clears it, as the
        // restoring press does.
        if (std::optional<std::u16string> text = printer_switch_action()) status = *text;
    }
    std::u16string status;
};

std::string memory_line() {
    MEMORYSTATUSEX m{};
    // The size must be set before the call, or GlobalMemoryStatusEx fails and the memory figure
    // stays 0.
    m.dwLength = sizeof(m);
    GlobalMemoryStatusEx(&m);
    std::string mb = std::to_string(m.ullTotalPhys / 1048576) + " MB";
    // The limit is tested on bytes, while the text shows whole MB rounded down: one byte under 8
    // GiB is a warning that reads 8191 MB. The shift binds tighter than the comparison.
    return (m.ullTotalPhys < 8ull << 30 ? "[WARN] Physical memory: " : "[OK] Physical memory: ") + mb;
}

bool answer_yes(const std::u16string&, const std::u16string&) { return true; }
bool answer_no(const std::u16string&, const std::u16string&) { return false; }
int questions = 0;
// Says yes only to the title of the switch question. A question with another title is counted but
// answered no, and the switch would then not happen.
bool count_and_answer_yes(const std::u16string& title, const std::u16string&) {
    ++questions;
    return title == u"Confirm Temp Switch";
}

}  // namespace

TEST_F(EnvironmentWine, DefaultPrinterFlags) {
    for (const PrinterCase& c : kPrinterCases) {
        clear_printers();
        // Its port and attributes make it both network and offline, so flags taken from the wrong
        // printer would show in the local and virtual rows.
        ASSERT_TRUE(add_printer(L"Other", L"IP_10.9.9.9", 0x10 | 0x400));   // a network printer that is not the default
        ASSERT_TRUE(add_printer(c.name, c.port, c.attributes));
        ASSERT_TRUE(set_default_device(c.name, c.port));
        PrinterInfo info = query_default_printer();
        EXPECT_EQ(info.name, wide16(c.name)) << c.what;
        EXPECT_EQ(info.is_network, c.network) << c.what;
        EXPECT_EQ(info.is_offline, c.offline) << c.what;
        EXPECT_EQ(info.is_virtual, is_virtual_printer_name(wide16(c.name))) << c.what;

        // SetUp runs once for the whole table, so the log is emptied for each row. The heading is
        // then at index 0 and the printer at index 1.
        clear_report_lines();
        environment_check_action();
        ASSERT_GE(log().size(), 2u);
        EXPECT_EQ(narrow(log()[1]), c.line) << c.what;
        // rfind with position 0 can match only at the start, so it works as a prefix test. A HIGH
        // RISK printer is followed by its advice; otherwise index 2 holds the fonts line.
        bool advice = std::string(c.line).rfind("[HIGH RISK]", 0) == 0;
        EXPECT_EQ(log()[2].rfind(u"    -> Your default printer is a network printer or offline", 0) == 0, advice)
            << c.what;
    }
}

TEST_F(EnvironmentWine, DefaultNameDifferingInCaseIsNotFound) {
    // The port and attributes of this entry would set both flags, so two false flags prove that it
    // was not matched. The name is kept as the default device spells it.
    ASSERT_TRUE(add_printer(L"Office Laser", L"\\\\server\\queue", 0x10 | 0x400));
    ASSERT_TRUE(set_default_device(L"office laser", L"\\\\server\\queue"));
    PrinterInfo info = query_default_printer();
    EXPECT_EQ(info.name, u"office laser");
    EXPECT_FALSE(info.is_network);
    EXPECT_FALSE(info.is_offline);
}

TEST_F(EnvironmentWine, DefaultPrinterNotEnumeratedKeepsItsName) {
    // The virtual flag comes from the name alone and needs no entry; the network flag needs one
    // and stays false.
    ASSERT_TRUE(set_default_device(kPdf, L"PORTPROMPT:"));   // no printer key at all
    PrinterInfo info = query_default_printer();
    EXPECT_EQ(info.name, u"Microsoft Print to PDF");
    EXPECT_TRUE(info.is_virtual);
    EXPECT_FALSE(info.is_network);
}

TEST_F(EnvironmentWine, NoDefaultPrinterIsSaid) {
    ASSERT_TRUE(add_printer(L"Office Laser", L"IP_10.0.0.5"));   // a printer, but no default
    ASSERT_EQ(default_printer(), L"");
    EXPECT_EQ(query_default_printer().name, u"");
    environment_check_action();
    const std::vector<std::string> expected = {
        "===== Environment Check =====", "[WARN] Default printer: none set",
        "    -> No default printer is set. Printing and print preview in CDR need one; set a default printer in the "
        "Windows printer settings (Microsoft Print to PDF will do).",
        "[OK] Installed fonts: 10 fonts", "[WARN] GDI handle quota: 10000",
        "    -> Large documents can hit this ceiling (watch it on the Dashboard). Advanced users may raise the "
        "registry value GDIProcessHandleQuota to 20000 and reboot."};
    // Seven lines are certain: heading, printer and advice, fonts, quota and advice, then memory
    // at index 6. Below 8 GiB an advice line follows the memory line, so the closing blank is read
    // with back().
    ASSERT_GE(log().size(), 7u);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(narrow(log()[i]), expected[i]);
    EXPECT_EQ(narrow(log()[6]), memory_line());
    EXPECT_EQ(log().back(), u"");
}

TEST_F(EnvironmentWine, FontCountsFromTheRegistry) {
    struct Case {
        unsigned count;
        const char* line;
    };
    // 800 and 1500 are the last counts of their levels: OK up to 800, WARN up to 1500, HIGH RISK
    // from 1501.
    const Case cases[] = {
        {0, "[OK] Installed fonts: 0 fonts"},
        {800, "[OK] Installed fonts: 800 fonts"},
        {801, "[WARN] Installed fonts: 801 fonts"},
        {1500, "[WARN] Installed fonts: 1500 fonts"},
        {1501, "[HIGH RISK] Installed fonts: 1501 fonts"},
    };
    for (const Case& c : cases) {
        set_font_count(c.count);
        EXPECT_EQ(registered_font_count(), c.count);
        clear_report_lines();
        environment_check_action();
        const size_t at = item_line(u"Installed fonts");
        ASSERT_LT(at, log().size());
        EXPECT_EQ(narrow(log()[at]), c.line);
    }
}

TEST_F(EnvironmentWine, MissingFontsKeyCountsZero) {
    ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, kFontsKey), ERROR_SUCCESS);
    EXPECT_EQ(registered_font_count(), 0u);
    EXPECT_EQ(run_environment_check().font_count, 0u);
    // Puts the key back, as the registry outlives the test. The two checks before it are EXPECT,
    // so their failure does not skip this.
    set_font_count(10);
}

TEST_F(EnvironmentWine, GdiQuotaFromTheRegistry) {
    struct Case {
        const char* what;
        int kind;   // 0 absent, 1 REG_DWORD, 2 REG_SZ
        DWORD value;
        uint32_t quota;
        const char* line;
    };
    const Case cases[] = {
        {"absent", 0, 0, 10000, "[WARN] GDI handle quota: 10000"},
        {"10000", 1, 10000, 10000, "[WARN] GDI handle quota: 10000"},
        {"10001", 1, 10001, 10001, "[OK] GDI handle quota: 10001"},
        {"20000", 1, 20000, 20000, "[OK] GDI handle quota: 20000"},
        {"REG_SZ", 2, 20000, 10000, "[WARN] GDI handle quota: 10000"},
    };
    for (const Case& c : cases) {
        // The value of the row before would otherwise still be there for this one.
        delete_value(HKEY_LOCAL_MACHINE, kMachineWindowsKey, L"GDIProcessHandleQuota");
        if (c.kind == 1) {
            ASSERT_TRUE(set_dword(HKEY_LOCAL_MACHINE, kMachineWindowsKey, L"GDIProcessHandleQuota", c.value));
        } else if (c.kind == 2) {
            // The same number stored as text does not count: the type decides, and the quota falls
            // back to 10000.
            ASSERT_TRUE(set_string(HKEY_LOCAL_MACHINE, kMachineWindowsKey, L"GDIProcessHandleQuota",
                                   std::to_wstring(c.value)));
        }
        EnvReport r = run_environment_check();
        EXPECT_EQ(r.gdi_quota, c.quota) << c.what;
        clear_report_lines();
        environment_check_action();
        const size_t at = item_line(u"GDI handle quota");
        // The memory line comes after the quota, so the next index exists even when the quota has
        // no advice.
        ASSERT_LT(at + 1, log().size());
        EXPECT_EQ(narrow(log()[at]), c.line) << c.what;
        EXPECT_EQ(log()[at + 1].rfind(u"    -> Large documents", 0) == 0, c.quota <= 10000) << c.what;
    }
}

TEST_F(EnvironmentWine, TheExampleBlock) {
    office_and_pdf();
    set_font_count(950);
    // This line must still be first afterwards: the check appends to the log and does not clear
    // it.
    append_report_line(u"before");
    environment_check_action();
    const std::vector<std::string> expected = {
        "before",
        "===== Environment Check =====",
        "[HIGH RISK] Default printer: Office Laser",
        "    -> Your default printer is a network printer or offline - the No.1 cause of slow startup and random "
        "freezes. Temporarily switch to Microsoft Print to PDF via the Fix tab.",
        "[WARN] Installed fonts: 950 fonts",
        "    -> Font count is on the high side; consider trimming if startup feels slow.",
        "[WARN] GDI handle quota: 10000",
        "    -> Large documents can hit this ceiling (watch it on the Dashboard). Advanced users may raise the "
        "registry value GDIProcessHandleQuota to 20000 and reboot.",
        memory_line(),
    };
    ASSERT_GE(log().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(narrow(log()[i]), expected[i]) << i;
    // Nine lines are expected up to the memory line. With 8 GiB or more the closing blank makes
    // ten; with less, the memory advice comes before the blank and makes eleven.
    size_t after_memory = expected.size() + (memory_line().rfind("[WARN]", 0) == 0 ? 1 : 0);
    ASSERT_EQ(log().size(), after_memory + 1);
    EXPECT_EQ(log().back(), u"");
    // The check changes nothing.
    EXPECT_EQ(default_printer(), L"Office Laser");
}

TEST_F(EnvironmentWine, SwitchToPdfAndBack) {
    office_and_pdf();
    questions = 0;
    set_printer_question(count_and_answer_yes);
    press();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(default_printer(), kPdf);
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0], u"[Printer] Switched. Original default: Office Laser (auto-restored on exit)");
    EXPECT_EQ(status, u"Temp virtual printer active - auto restored on exit");
    EXPECT_EQ(remembered_printer(), u"Office Laser");
    // Now the check sees the virtual printer.
    EXPECT_TRUE(query_default_printer().is_virtual);

    // While a printer is remembered, the same button restores it. This direction asks nothing, so
    // the count stays 1, and it clears both the remembered name and the status.
    press();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(default_printer(), L"Office Laser");
    ASSERT_EQ(log().size(), 2u);
    EXPECT_EQ(log()[1], u"[Printer] Restored default printer: Office Laser");
    EXPECT_EQ(status, u"");
    EXPECT_TRUE(remembered_printer().empty());
}

TEST_F(EnvironmentWine, RefusedSwitchesSayWhy) {
    struct Case {
        const char* what;
        void (*setup)();
        const char16_t* line;
    };
    // The setups are lambdas without captures, because they must convert to plain function
    // pointers. The row with no printer at all lacks a PDF printer too, yet its message is about
    // the default: that reason is reported first.
    const Case cases[] = {
        {"already the PDF printer",
         [] {
             add_printer(L"Office Laser", L"USB001");
             add_printer(kPdf, L"PORTPROMPT:");
             set_default_device(kPdf, L"PORTPROMPT:");
         },
         u"[Printer] No switch needed: the default printer Microsoft Print to PDF is already a virtual printer."},
        {"Print to PDF Pro",
         [] {
             add_printer(L"Print to PDF Pro", L"USB001");
             add_printer(kPdf, L"PORTPROMPT:");
             set_default_device(L"Print to PDF Pro", L"USB001");
         },
         u"[Printer] No switch needed: the default printer Print to PDF Pro is already a virtual printer."},
        {"no default printer",
         [] {
             add_printer(L"Office Laser", L"USB001");
             add_printer(kPdf, L"PORTPROMPT:");
         },
         u"[Printer] Switch failed: there is no default printer to switch from."},
        {"no printer at all", [] {}, u"[Printer] Switch failed: there is no default printer to switch from."},
        {"PDF printer not installed",
         [] {
             add_printer(L"Office Laser", L"USB001");
             set_default_device(L"Office Laser", L"USB001");
         },
         u"[Printer] Switch failed: no PDF printer is installed (Microsoft Print to PDF was not found)."},
    };
    // With yes as the answer, a refusal cannot come from the user.
    set_printer_question(answer_yes);
    for (const Case& c : cases) {
        // Removes the printers and the default of the row before; the rows without a default
        // depend on this.
        clear_printers();
        c.setup();
        std::wstring before = default_printer();
        clear_report_lines();
        status.clear();
        press();
        EXPECT_EQ(default_printer(), before) << c.what;
        EXPECT_TRUE(remembered_printer().empty()) << c.what;
        ASSERT_EQ(log().size(), 1u) << c.what;
        EXPECT_EQ(log()[0], c.line) << c.what;
        EXPECT_EQ(status, u"") << c.what;
    }
}

TEST_F(EnvironmentWine, AnsweringNoChangesNothing) {
    office_and_pdf();
    set_printer_question(answer_no);
    // Declining is not reported as a failure: unlike a refused switch, it writes no line to the
    // log.
    press();
    EXPECT_EQ(default_printer(), L"Office Laser");
    EXPECT_TRUE(log().empty());
    EXPECT_TRUE(remembered_printer().empty());
}

TEST_F(EnvironmentWine, ExitRestoresWithoutALine) {
    office_and_pdf();
    restore_printer_at_exit();   // idle: nothing happens
    EXPECT_EQ(default_printer(), L"Office Laser");
    set_printer_question(answer_yes);
    press();
    ASSERT_EQ(default_printer(), kPdf);
    // The restore at exit is silent, so the one log line is that of the switch. Unlike the button,
    // it leaves the remembered name set.
    restore_printer_at_exit();
    EXPECT_EQ(default_printer(), L"Office Laser");
    EXPECT_EQ(log().size(), 1u);
    EXPECT_EQ(remembered_printer(), u"Office Laser");
}

TEST_F(EnvironmentWine, RestoreOfARemovedPrinterStaysSwitched) {
    office_and_pdf();
    set_printer_question(answer_yes);
    press();
    ASSERT_EQ(default_printer(), kPdf);
    // The user's printer disappears meanwhile.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::wstring(kPrintersKey) + L"\\Office Laser").c_str());
    // The printer's key and the user's device entry are both removed, so the restore finds
    // neither.
    delete_value(HKEY_CURRENT_USER, kUserDevicesKey, L"Office Laser");
    EXPECT_FALSE(restore_default_printer(u"Office Laser"));
    // A failed restore adds no line and keeps the remembered name and the status, so the program
    // still counts as switched.
    press();
    EXPECT_EQ(default_printer(), kPdf);
    EXPECT_EQ(log().size(), 1u);
    EXPECT_EQ(remembered_printer(), u"Office Laser");
    EXPECT_EQ(status, u"Temp virtual printer active - auto restored on exit");
    EXPECT_FALSE(restore_default_printer(u""));
}
