/*
 * Drives the printer switch through a fake spooler and question box, so no real default printer is
 * touched. run_printer_switch receives three plain functions that share their state through one
 * global, which a test sets up beforehand and inspects afterwards. One press asks, switches and
 * remembers the old printer; the next press restores it. The remembered name and the report log
 * are global too, so the fixture resets all three before each test. The last test checks the
 * decision functions directly, without the fake.
 */
#include <gtest/gtest.h>

#include "common/report_texts.h"
#include "envcheck/printer_switch.h"

namespace {

// A fake spooler and question box.
struct Fake {
    // The starting values describe the case where everything succeeds: the user says yes, the PDF
    // printer exists and the spooler obeys. A test changes just what it is about.
    bool answer = true;
    std::u16string current = u"Office Laser";   // the default printer
    bool pdf_installed = true;
    bool set_works = true;
    int asked = 0, switches = 0, restores = 0;
    std::u16string asked_title, asked_text;
};
Fake fake;

bool fake_ask(const std::u16string& title, const std::u16string& text) {
    ++fake.asked;
    fake.asked_title = title;
    fake.asked_text = text;
    return fake.answer;
}

// Stands in for the spooler but takes its refusals from the real switch_refusal, so the tests
// cover that decision too. A refusal comes before set_works is looked at, so a refused switch
// never reports error 5.
SwitchAttempt fake_switch() {
    ++fake.switches;
    SwitchAttempt attempt;
    // Must be taken before the default changes below, or the PDF printer itself would be
    // remembered as the one to restore.
    attempt.previous = fake.current;
    if (auto refusal = switch_refusal(printer_info_from(fake.current, {}), fake.pdf_installed)) {
        attempt.outcome = *refusal;
    } else if (!fake.set_works) {
        // The outcome keeps its initial value here. The last row of ARefusedSwitchSaysWhy expects
        // that, together with error 5, to be reported as Windows refusing.
        attempt.error = 5;
    } else {
        attempt.outcome = SwitchOutcome::Switched;
        fake.current = kPdfPrinterName;
    }
    return attempt;
}

bool fake_restore(const std::u16string& name) {
    // Counted before the failure check, so a refused restore still shows up as an attempt.
    ++fake.restores;
    if (!fake.set_works) return false;
    fake.current = name;
    return true;
}

const PrinterSwitchEffects kFx{fake_ask, fake_switch, fake_restore};

class PrinterSwitch : public testing::Test {
protected:
    // Also called by hand between the rows of a table test, so it has to reset everything a press
    // can change.
    void SetUp() override {
        fake = Fake{};
        clear_report_lines();
        remembered_printer().clear();
    }
    // Gives the texts alone. A test that cares about the tone of a line compares report_lines()
    // instead.
    std::vector<std::u16string> log() { return report_texts(); }
};

}  // namespace

TEST_F(PrinterSwitch, SwitchesAndRestoresOnTheSecondPress) {
    EXPECT_EQ(run_printer_switch(kFx), u"Temp virtual printer active - auto restored on exit");
    EXPECT_EQ(fake.asked, 1);
    EXPECT_EQ(fake.asked_title, u"Confirm Temp Switch");
    EXPECT_EQ(fake.asked_text,
              u"Temporarily switch the default printer to Microsoft Print to PDF?\nYour original default printer is "
              u"restored automatically when Tovrin exits.\n\nContinue?");
    EXPECT_EQ(fake.current, u"Microsoft Print to PDF");
    // The name from before the switch is kept, not the new default; the second press depends on
    // it.
    EXPECT_EQ(remembered_printer(), u"Office Laser");
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0], u"[Printer] Switched. Original default: Office Laser (auto-restored on exit)");

    EXPECT_EQ(run_printer_switch(kFx), u"");   // the status line is cleared
    EXPECT_EQ(fake.asked, 1);   // restoring asks nothing
    EXPECT_EQ(fake.current, u"Office Laser");
    EXPECT_TRUE(remembered_printer().empty());
    ASSERT_EQ(log().size(), 2u);
    EXPECT_EQ(log()[1], u"[Printer] Restored default printer: Office Laser");

    // Idle again: the next press asks again.
    fake.answer = false;
    // The answer is no, so this press ends at the question. The count going from 1 to 2 shows that
    // the restore really returned to the idle state.
    run_printer_switch(kFx);
    EXPECT_EQ(fake.asked, 2);
}

TEST_F(PrinterSwitch, NoChangesNothing) {
    fake.answer = false;
    EXPECT_EQ(run_printer_switch(kFx), std::nullopt);   // the status line stays as it was
    EXPECT_EQ(fake.asked, 1);
    EXPECT_EQ(fake.switches, 0);
    EXPECT_EQ(fake.current, u"Office Laser");
    EXPECT_TRUE(remembered_printer().empty());
    EXPECT_TRUE(log().empty());
}

// A switch that does not happen says why, as the case is.
TEST_F(PrinterSwitch, ARefusedSwitchSaysWhy) {
    struct Case {
        const char16_t* current;
        bool pdf_installed;
        bool set_works;
        ReportLine line;
    };
    // The rows also fix the order of the checks. "Print to PDF Pro" without a PDF printer is still
    // reported as already virtual, so that check comes before the search for a PDF printer.
    const Case cases[] = {
        {u"Microsoft Print to PDF", true, true,
         {u"[Printer] No switch needed: the default printer Microsoft Print to PDF is already a virtual printer."}},
        {u"Print to PDF Pro", false, true,
         {u"[Printer] No switch needed: the default printer Print to PDF Pro is already a virtual printer."}},
        {u"", true, true, {u"[Printer] Switch failed: there is no default printer to switch from.", LineTone::Warning}},
        // No printer at all: nothing to switch from comes first.
        {u"", false, true, {u"[Printer] Switch failed: there is no default printer to switch from.", LineTone::Warning}},
        {u"Office Laser", false, true,
         {u"[Printer] Switch failed: no PDF printer is installed (Microsoft Print to PDF was not found).", LineTone::Warning}},
        {u"Office Laser", true, false,
         {u"[Printer] Switch failed: Windows refused to make Microsoft Print to PDF the default printer (error 5, "
          u"blocked by policy or rights).",
          LineTone::Error}},
    };
    for (const Case& c : cases) {
        // Without this, the log would still hold the lines of earlier rows and the comparison with
        // a single line would fail from the second row on.
        SetUp();
        fake.current = c.current;
        fake.pdf_installed = c.pdf_installed;
        fake.set_works = c.set_works;
        EXPECT_EQ(run_printer_switch(kFx), std::nullopt);
        EXPECT_EQ(fake.current, c.current);
        EXPECT_TRUE(remembered_printer().empty());
        // Comparing the whole list checks three things at once: exactly one line was written, with
        // this text and with this tone.
        EXPECT_EQ(report_lines(), (std::vector<ReportLine>{c.line}));
    }
}

TEST_F(PrinterSwitch, RefusedRestoreStaysSwitchedSilently) {
    run_printer_switch(kFx);
    // Turned off only after the first press, so the switch succeeds and just the way back is
    // refused.
    fake.set_works = false;
    EXPECT_EQ(run_printer_switch(kFx), std::nullopt);   // still "Temp virtual printer active"
    EXPECT_EQ(fake.restores, 1);
    // The name has to survive a failed restore; if it were cleared, the next press would ask to
    // switch again and the original printer would be lost.
    EXPECT_EQ(remembered_printer(), u"Office Laser");
    EXPECT_EQ(log().size(), 1u);
    // The next press tries again and succeeds.
    fake.set_works = true;
    run_printer_switch(kFx);
    EXPECT_EQ(fake.current, u"Office Laser");
    EXPECT_EQ(log().back(), u"[Printer] Restored default printer: Office Laser");
}

TEST_F(PrinterSwitch, ExitRestoresWithoutLogOrStateChange) {
    EXPECT_FALSE(restore_remembered_printer(fake_restore));   // idle: nothing to do
    EXPECT_EQ(fake.restores, 0);

    run_printer_switch(kFx);
    // The return value tells that a restore was made. The single log line counted below is the one
    // from the switch, and the remembered name is left as it was.
    EXPECT_TRUE(restore_remembered_printer(fake_restore));
    EXPECT_EQ(fake.current, u"Office Laser");
    EXPECT_EQ(remembered_printer(), u"Office Laser");
    EXPECT_EQ(log().size(), 1u);
}

TEST(PrinterSwitchDecision, OnlyARealNonVirtualPrinterAndAPdfPrinterToGoTo) {
    EXPECT_EQ(switch_refusal({u"Office Laser", true, true, false}, true), std::nullopt);
    EXPECT_EQ(switch_refusal({u"", false, false, false}, true), SwitchOutcome::NoDefaultPrinter);
    // With neither a default nor a PDF printer, the missing default is the reason given.
    EXPECT_EQ(switch_refusal({u"", false, false, false}, false), SwitchOutcome::NoDefaultPrinter);
    EXPECT_EQ(switch_refusal(printer_info_from(u"Print to PDF Pro", {}), true), SwitchOutcome::AlreadyVirtual);
    // The lower-case name is not taken for a virtual printer, so a switch away from it is allowed.
    EXPECT_EQ(switch_refusal(printer_info_from(u"print to pdf", {}), true), std::nullopt);
    EXPECT_EQ(switch_refusal(printer_info_from(u"Office Laser", {}), false), SwitchOutcome::NoPdfPrinter);
    EXPECT_TRUE(pdf_printer_installed({{u"Office Laser", u"", 0, 0}, {u"Microsoft Print to PDF", u"PORTPROMPT:", 0, 0}}));
    // The PDF printer must match by its full name; a longer name that merely begins with it does
    // not count.
    EXPECT_FALSE(pdf_printer_installed({{u"Office Laser", u"", 0, 0}, {u"Microsoft Print to PDF Pro", u"", 0, 0}}));
    EXPECT_FALSE(pdf_printer_installed({}));
}
