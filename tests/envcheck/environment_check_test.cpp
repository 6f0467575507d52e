/*
 * Checks the rules of the environment check on made-up readings, without a registry or spooler.
 * Raw values go through printer_info_from and gdi_quota_from_value; grade_environment combines the
 * results with the font count and memory size into four graded items, and environment_report_lines
 * or append_environment_report turns those into toned text lines. The tests take these stages in
 * turn, first at their limits and then as whole reports. Only the test that appends touches shared
 * state, the report log, and it clears that log first.
 */
#include <gtest/gtest.h>

#include "common/report_texts.h"
#include "common/text.h"
#include "envcheck/environment_check.h"

namespace {

// The ull makes the product 64-bit; 16 * kGiB would not fit in 32 bits.
constexpr uint64_t kGiB = 1024ull * 1024 * 1024;
// Value-initialized: an empty name and no flags, which stands for a machine without a default
// printer.
const PrinterInfo kNoPrinter{};

// The pointer goes into r.items, so the report must be a variable that outlives it. Null means
// that no item has the name.
const EnvItem* item_named(const EnvReport& r, std::u16string_view name) {
    for (const EnvItem& i : r.items)
        if (i.name == name) return &i;
    return nullptr;
}

std::string ascii(const std::u16string& s) { return u16_to_ascii(s); }

}  // namespace

TEST(PrinterInfo, NetworkAndOfflineFromTheMatchingPrinter) {
    struct Case {
        const char* what;
        PrinterEntry entry;
        bool network, offline;
    };
    // Two leading backslashes, IP_ in capitals or the network bit make a network printer; the
    // status bit or the work-offline bit makes an offline one. The flags are independent, as the
    // row with both shows. The local row sets other bits, 0x40 and 0x1, which must not count.
    const Case cases[] = {
        {"UNC port", {u"P", u"\\\\server\\queue", 0, 0}, true, false},
        {"one backslash is local", {u"P", u"\\server", 0, 0}, false, false},
        {"IP_ port", {u"P", u"IP_10.0.0.5", 0, 0}, true, false},
        {"ip_ in lower case is not", {u"P", u"ip_10.0.0.5", 0, 0}, false, false},
        {"network attribute", {u"P", u"USB001", kPrinterAttributeNetwork, 0}, true, false},
        {"offline status", {u"P", u"USB001", 0, kPrinterStatusOffline}, false, true},
        {"work-offline attribute", {u"P", u"LPT1:", kPrinterAttributeWorkOffline, 0}, false, true},
        {"both", {u"P", u"IP_1.2.3.4", 0, kPrinterStatusOffline}, true, true},
        {"local", {u"P", u"USB001", 0x40, 0x1}, false, false},
        {"no port", {u"P", u"", 0, 0}, false, false},
    };
    for (const Case& c : cases) {
        // The first printer is network and offline by its port and bits, so flags taken from it
        // instead of the match would fail the local rows.
        PrinterInfo info = printer_info_from(u"P", {{u"Other", u"\\\\x\\y", 0x10, 0x80}, c.entry});
        EXPECT_EQ(info.name, u"P") << c.what;
        EXPECT_EQ(info.is_network, c.network) << c.what;
        EXPECT_EQ(info.is_offline, c.offline) << c.what;
        EXPECT_FALSE(info.is_virtual) << c.what;
    }
}

TEST(PrinterInfo, NameMustMatchExactly) {
    const std::vector<PrinterEntry> printers = {{u"Office Laser", u"\\\\server\\queue", 0x10, 0x80}};
    // Another case, a trailing space and a missing last letter: none may match. The name asked for
    // is still returned.
    for (const char16_t* name : {u"office laser", u"Office Laser ", u"Office Lase"}) {
        PrinterInfo info = printer_info_from(name, printers);
        EXPECT_EQ(info.name, name);
        EXPECT_FALSE(info.is_network);
        EXPECT_FALSE(info.is_offline);
    }
    // The exact name does give a network printer from the same list, so the false flags before
    // come from the names.
    EXPECT_TRUE(printer_info_from(u"Office Laser", printers).is_network);
}

TEST(PrinterInfo, FirstMatchWins) {
    PrinterInfo info = printer_info_from(u"P", {{u"P", u"USB001", 0, 0}, {u"P", u"IP_1.1.1.1", 0, 0}});
    EXPECT_FALSE(info.is_network);
}

TEST(PrinterInfo, VirtualFromTheNameAlone) {
    EXPECT_TRUE(printer_info_from(u"Microsoft Print to PDF", {}).is_virtual);   // not enumerated
    EXPECT_TRUE(printer_info_from(u"Print to PDF Pro", {}).is_virtual);
    EXPECT_FALSE(printer_info_from(u"Microsoft print to pdf", {}).is_virtual);
    // An empty name means no default and must match nothing, not even this entry with an empty
    // name and a network port.
    EXPECT_FALSE(printer_info_from(u"", {{u"", u"IP_1", 0, 0}}).is_network);     // no default printer
    EXPECT_FALSE(printer_info_from(u"", {}).is_virtual);
}

TEST(GdiQuota, OnlyADwordCounts) {
    // The arguments are whether the value was read, its registry type and its number; type 4 is
    // REG_DWORD. A 0 that was read is kept, while a wrong type or a failed read gives the default
    // of 10000.
    EXPECT_EQ(gdi_quota_from_value(true, 4, 20000), 20000u);
    EXPECT_EQ(gdi_quota_from_value(true, 4, 0), 0u);
    EXPECT_EQ(gdi_quota_from_value(true, 1, 20000), 10000u);    // REG_SZ
    EXPECT_EQ(gdi_quota_from_value(true, 3, 20000), 10000u);    // REG_BINARY
    EXPECT_EQ(gdi_quota_from_value(true, 5, 20000), 10000u);    // REG_DWORD_BIG_ENDIAN
    EXPECT_EQ(gdi_quota_from_value(false, 4, 20000), 10000u);   // missing or unreadable
}

TEST(Grading, Boundaries) {
    struct Case {
        const char16_t* item;
        uint32_t fonts, quota;
        uint64_t memory;
        EnvLevel level;
        const char* value;
    };
    // Each row tries one reading and holds the other two at values that grade as OK. Fonts change
    // level after 800 and after 1500, the quota after 10000, memory at 8 GiB. Memory is graded on
    // bytes but shown in whole MB rounded down: 8 GiB - 1 reads 8191 MB, and 1048575 bytes read 0
    // MB.
    const Case cases[] = {
        {u"Installed fonts", 0, 20000, 16 * kGiB, EnvLevel::Ok, "0 fonts"},
        {u"Installed fonts", 800, 20000, 16 * kGiB, EnvLevel::Ok, "800 fonts"},
        {u"Installed fonts", 801, 20000, 16 * kGiB, EnvLevel::Warn, "801 fonts"},
        {u"Installed fonts", 1500, 20000, 16 * kGiB, EnvLevel::Warn, "1500 fonts"},
        {u"Installed fonts", 1501, 20000, 16 * kGiB, EnvLevel::HighRisk, "1501 fonts"},
        {u"Installed fonts", 4294967295u, 20000, 16 * kGiB, EnvLevel::HighRisk, "4294967295 fonts"},
        {u"GDI handle quota", 10, 0, 16 * kGiB, EnvLevel::Warn, "0"},
        {u"GDI handle quota", 10, 10000, 16 * kGiB, EnvLevel::Warn, "10000"},
        {u"GDI handle quota", 10, 10001, 16 * kGiB, EnvLevel::Ok, "10001"},
        {u"GDI handle quota", 10, 65536, 16 * kGiB, EnvLevel::Ok, "65536"},
        {u"Physical memory", 10, 20000, 8 * kGiB - 1, EnvLevel::Warn, "8191 MB"},
        {u"Physical memory", 10, 20000, 8 * kGiB, EnvLevel::Ok, "8192 MB"},
        {u"Physical memory", 10, 20000, 0, EnvLevel::Warn, "0 MB"},
        {u"Physical memory", 10, 20000, 1048575, EnvLevel::Warn, "0 MB"},
        {u"Physical memory", 10, 20000, 16 * kGiB + 1048575, EnvLevel::Ok, "16384 MB"},
    };
    for (const Case& c : cases) {
        EnvReport r = grade_environment(kNoPrinter, c.fonts, c.quota, c.memory);
        const EnvItem* i = item_named(r, c.item);
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->level, c.level) << ascii(c.item) << " " << c.value;
        EXPECT_EQ(ascii(i->value), c.value);
        // An item has advice exactly when its level is not OK.
        EXPECT_EQ(i->advice.empty(), c.level == EnvLevel::Ok) << ascii(c.item) << " " << c.value;
        EXPECT_EQ(r.font_count, c.fonts);
        EXPECT_EQ(r.gdi_quota, c.quota);
    }
}

TEST(Grading, PrinterItem) {
    struct Case {
        PrinterInfo printer;
        EnvLevel level;
        const char* value;
    };
    // The flags are network, offline and virtual, in this order. Either of the first two is enough
    // for HIGH RISK.
    const Case cases[] = {
        {{u"Office Laser", true, false, false}, EnvLevel::HighRisk, "Office Laser"},
        {{u"Office Laser", false, true, false}, EnvLevel::HighRisk, "Office Laser"},
        {{u"Office Laser", false, false, false}, EnvLevel::Ok, "Office Laser"},
        {{u"Microsoft Print to PDF", false, false, true}, EnvLevel::Ok, "Microsoft Print to PDF (virtual printer - best practice)"},
        // The network test wins over the name, and the value has no suffix.
        {{u"Print to PDF Pro", true, false, true}, EnvLevel::HighRisk, "Print to PDF Pro"},
        {{u"Print to PDF Pro", false, true, true}, EnvLevel::HighRisk, "Print to PDF Pro"},
    };
    for (const Case& c : cases) {
        EnvReport r = grade_environment(c.printer, 10, 20000, 16 * kGiB);
        ASSERT_EQ(r.items.size(), 4u);
        const EnvItem& i = r.items[0];
        EXPECT_EQ(i.name, u"Default printer");
        EXPECT_EQ(ascii(i.value), c.value);
        EXPECT_EQ(i.level, c.level) << c.value;
        EXPECT_EQ(i.advice.empty(), c.level == EnvLevel::Ok) << c.value;
        EXPECT_EQ(r.printer.name, c.printer.name);
    }
}

// With no default printer the check still says what it found about the printer.
TEST(Grading, NoPrinterIsAWarningOfItsOwn) {
    EnvReport r = grade_environment(kNoPrinter, 10, 20000, 16 * kGiB);
    ASSERT_EQ(r.items.size(), 4u);
    EXPECT_EQ(r.items[0].name, u"Default printer");
    EXPECT_EQ(r.items[0].level, EnvLevel::Warn);
    EXPECT_EQ(r.items[1].name, u"Installed fonts");
    EXPECT_EQ(r.items[2].name, u"GDI handle quota");
    EXPECT_EQ(r.items[3].name, u"Physical memory");
    // Only the heading and the item lines are given a tone; the advice and the closing blank keep
    // the default one.
    EXPECT_EQ(environment_report_lines(r),
              (std::vector<ReportLine>{
                  {u"===== Environment Check =====", LineTone::Heading},
                  {u"[WARN] Default printer: none set", LineTone::Warning},
                  {u"    -> No default printer is set. Printing and print preview in CDR need one; set a default "
                   u"printer in the Windows printer settings (Microsoft Print to PDF will do)."},
                  {u"[OK] Installed fonts: 10 fonts", LineTone::Ok},
                  {u"[OK] GDI handle quota: 20000", LineTone::Ok},
                  {u"[OK] Physical memory: 16384 MB", LineTone::Ok},
                  {u""}}));
}

TEST(Grading, UnknownLevelIsShownAsOk) {
    EnvReport r;
    // The item is added by hand to get a level that grading does not give. It lands at index 1,
    // after the heading, and falls back to the label and tone of OK.
    r.items.push_back({u"X", u"y", EnvLevel(7), {}});
    EXPECT_EQ(environment_report_lines(r)[1], (ReportLine{u"[OK] X: y", LineTone::Ok}));
}

TEST(EnvironmentBlock, TheExampleMachine) {
    clear_report_lines();
    append_report_line(u"before");
    PrinterInfo printer = printer_info_from(u"Office Laser", {{u"Office Laser", u"\\\\server\\queue", 0, 0}});
    // The port with two backslashes gives HIGH RISK, 950 fonts give a warning, the unread quota
    // becomes 10000 and warns too, and 16 GiB is OK. The block goes after the line already in the
    // log.
    append_environment_report(grade_environment(printer, 950, gdi_quota_from_value(false, 0, 0), 16 * kGiB));
    const std::vector<ReportLine> expected = {
        {u"before"},
        {u"===== Environment Check =====", LineTone::Heading},
        {u"[HIGH RISK] Default printer: Office Laser", LineTone::Error},
        {u"    -> Your default printer is a network printer or offline - the No.1 cause of slow startup and random "
         u"freezes. Temporarily switch to Microsoft Print to PDF via the Fix tab."},
        {u"[WARN] Installed fonts: 950 fonts", LineTone::Warning},
        {u"    -> Font count is on the high side; consider trimming if startup feels slow."},
        {u"[WARN] GDI handle quota: 10000", LineTone::Warning},
        {u"    -> Large documents can hit this ceiling (watch it on the Dashboard). Advanced users may raise the "
         u"registry value GDIProcessHandleQuota to 20000 and reboot."},
        {u"[OK] Physical memory: 16384 MB", LineTone::Ok},
        {u""},
    };
    EXPECT_EQ(report_lines(), expected);
}

TEST(EnvironmentBlock, APrintersNameNeverColoursItsLine) {
    // The name begins like a level label. The tone must come from the level, which the IP_ port
    // makes HIGH RISK, and not from a search of the text.
    const std::vector<ReportLine> lines = environment_report_lines(grade_environment(
        printer_info_from(u"[OK] failed", {{u"[OK] failed", u"IP_10.0.0.5", 0, 0}}), 10, 20000, 16 * kGiB));
    EXPECT_EQ(lines[1], (ReportLine{u"[HIGH RISK] Default printer: [OK] failed", LineTone::Error}));
}

TEST(EnvironmentBlock, AdviceTexts) {
    // Every item is off its OK level here, so each has advice: a heading, four pairs and a blank
    // make ten lines. The items stand at 1, 3, 5 and 7, each with its advice right after it.
    EnvReport r = grade_environment({u"Net", true, false, false}, 1501, 10000, 8 * kGiB - 1);
    std::vector<std::u16string> lines = texts(environment_report_lines(r));
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[3], u"[HIGH RISK] Installed fonts: 1501 fonts");
    EXPECT_EQ(lines[4],
              u"    -> Too many fonts significantly slow down CDR startup and text operations. Uninstall unused fonts.");
    EXPECT_EQ(lines[7], u"[WARN] Physical memory: 8191 MB");
    EXPECT_EQ(lines[8],
              u"    -> CDR 2020+ recommends 16GB+ RAM; below 8GB large documents cause heavy paging and freezes.");
    EXPECT_EQ(lines[9], u"");
}
