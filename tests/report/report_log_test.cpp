#include <gtest/gtest.h>

#include <vector>

#include "common/text.h"
#include "report/report_log.h"

namespace {

std::vector<bool> g_told;   // what the listener heard, one entry per stored line
void remember(bool dropped_oldest) { g_told.push_back(dropped_oldest); }

std::vector<ReportLine> g_held;   // a sink that keeps lines back, as one for another thread would
void hold(ReportLine line) { g_held.push_back(std::move(line)); }

class ReportLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        clear_report_lines();
        g_told.clear();
        g_held.clear();
        set_report_listener(remember);
    }
    void TearDown() override {
        set_report_listener(nullptr);
        set_report_sink(nullptr);
    }
};

}  // namespace

TEST_F(ReportLogTest, KeepsTheNewestLinesWithTheirTones) {
    for (int i = 0; i < int(kMaxReportLines); ++i) append_report_line(u"line " + u16_decimal(i));
    append_report_line(u"failed here, but said calmly");
    append_report_lines({{u"heading", LineTone::Heading}, {u"[OK] quiet", LineTone::Muted}});
    ASSERT_EQ(report_lines().size(), kMaxReportLines);
    EXPECT_EQ(report_lines().front().text, u"line 3");
    // The tone is the writer's, whatever the words say.
    EXPECT_EQ(report_lines()[kMaxReportLines - 3], (ReportLine{u"failed here, but said calmly", LineTone::Normal}));
    EXPECT_EQ(report_lines()[kMaxReportLines - 2], (ReportLine{u"heading", LineTone::Heading}));
    EXPECT_EQ(report_lines().back(), (ReportLine{u"[OK] quiet", LineTone::Muted}));
    // The listener hears of every line, and of each dropped one.
    ASSERT_EQ(g_told.size(), kMaxReportLines + 3);
    EXPECT_FALSE(g_told[kMaxReportLines - 1]);
    EXPECT_TRUE(g_told[kMaxReportLines]);
    EXPECT_TRUE(g_told.back());
}

TEST_F(ReportLogTest, CountsTheLinesThatLeftTheFront) {
    const uint64_t before = dropped_report_lines();
    for (int i = 0; i < int(kMaxReportLines) + 5; ++i) append_report_line(u"line " + u16_decimal(i));
    EXPECT_EQ(dropped_report_lines(), before + 5);
    // Line i is the (dropped + i)-th line ever stored.
    EXPECT_EQ(report_lines().front().text, u"line 5");
    clear_report_lines();
    EXPECT_EQ(dropped_report_lines(), before + 5 + kMaxReportLines);
    append_report_line(u"after");
    EXPECT_EQ(dropped_report_lines(), before + 5 + kMaxReportLines);
}

TEST_F(ReportLogTest, ASinkDecidesWhenLinesAreStored) {
    set_report_sink(hold);
    append_report_line(u"from elsewhere", LineTone::Warning);
    EXPECT_TRUE(report_lines().empty());
    EXPECT_TRUE(g_told.empty());
    ASSERT_EQ(g_held.size(), 1u);
    store_report_line(g_held.front());   // where the line arrives, it is stored
    ASSERT_EQ(report_lines().size(), 1u);
    EXPECT_EQ(report_lines().front(), (ReportLine{u"from elsewhere", LineTone::Warning}));
    EXPECT_EQ(g_told, std::vector<bool>{false});

    // A line to be revealed keeps the wish on its way.
    append_report_lines({{u"===== Diagnosis =====", LineTone::Heading, true}});
    ASSERT_EQ(g_held.size(), 2u);
    EXPECT_TRUE(g_held.back().reveal);
    EXPECT_FALSE(g_held.front().reveal);

    EXPECT_EQ(set_report_sink(nullptr), hold);   // the default stores at once again
    append_report_line(u"here");
    EXPECT_EQ(report_lines().size(), 2u);
    EXPECT_FALSE(report_lines().back().reveal);
    clear_report_lines();
    EXPECT_TRUE(report_lines().empty());
}
