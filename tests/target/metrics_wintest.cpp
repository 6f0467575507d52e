// The responsiveness probe, the counters and the dashboard line against real processes.
// Under Wine GetGuiResources is a stub (0) and private bytes read 0, so no check below needs
// either to be non-zero; the line's numbers are checked for form and rating instead.
#include <windows.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "common/text.h"
#include "report/report_log.h"
#include "target/fake_target_win32.h"
#include "target/instances_win32.h"
#include "target/metrics_win32.h"

namespace {

HWND main_window_of(const FakeTarget& t) { return search_main_window(t.pid).instance_window; }

class Dashboard : public testing::Test {
protected:
    void SetUp() override {
        clear_report_lines();
        instance_list().clear();
        selected_instance_index() = -1;
    }
    void TearDown() override {
        instance_list().clear();
        selected_instance_index() = -1;
        clear_report_lines();
    }
    static std::string only_line() {
        const std::vector<ReportLine>& lines = report_lines();
        return lines.size() == 1 ? u16_to_ascii(lines[0].text) : "<" + std::to_string(lines.size()) + " lines>";
    }
};

// The whole line, with the rating that belongs to the GDI count it shows.
void expect_dashboard_line(const std::string& line, const char* responsive) {
    std::smatch m;
    const std::regex form(R"(\[Dashboard\] GDI handles: (\d+) \((.*)\)  Working set: \d+ MB  Private: \d+ MB  Responsive: (yes|NO))");
    ASSERT_TRUE(std::regex_match(line, m, form)) << line;
    uint32_t gdi = uint32_t(std::stoul(m[1].str()));
    EXPECT_EQ(m[2].str(), u16_to_ascii(gdi_rating_text(rate_gdi_count(gdi))));
    EXPECT_EQ(m[3].str(), responsive);
}

// An answering window: on a machine busy with other tests the round trip can take longer than
// a probe's time-out, so these tests first let it answer with all the time it needs.
bool answers_in_time(HWND w) { return window_answers_within(w, 15000); }

TEST(IsResponsive, AnsweringHungAndVanishedWindows) {
    EXPECT_FALSE(is_responsive(nullptr, 800));

    FakeTarget t;
    ASSERT_TRUE(launch_fake_target(t, L"--hang plugin --hang-on-request"));
    HWND w = main_window_of(t);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(answers_in_time(w));
    EXPECT_TRUE(is_responsive(w, 5000));

    ASSERT_TRUE(request_hang(t));
    ASSERT_TRUE(wait_until_hanging(t));
    ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(is_responsive(w, 800));
    // Gives up by the time-out (with slack for a loaded machine), not later.
    EXPECT_LT(GetTickCount64() - start, 800u + 2500u);

    ASSERT_TRUE(stop_fake_target(t));
    EXPECT_FALSE(is_responsive(w, 800));
}

TEST(ReadProcessMetrics, RunningHungAndExitedProcesses) {
    FakeTarget t;
    ASSERT_TRUE(launch_fake_target(t, L"--hang core --hang-on-request"));
    HWND w = main_window_of(t);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(answers_in_time(w));

    ProcessMetrics m = read_process_metrics(t.pid, w);
    EXPECT_TRUE(m.valid);
    EXPECT_TRUE(m.responsive);

    ASSERT_TRUE(request_hang(t));
    ASSERT_TRUE(wait_until_hanging(t));
    m = read_process_metrics(t.pid, w);
    EXPECT_TRUE(m.valid);
    EXPECT_FALSE(m.responsive);

    // No window known: the probe is skipped, even for a hung process.
    m = read_process_metrics(t.pid, nullptr);
    EXPECT_TRUE(m.valid);
    EXPECT_TRUE(m.responsive);

    uint32_t pid = t.pid;
    ASSERT_TRUE(stop_fake_target(t));
    m = read_process_metrics(pid, w);
    EXPECT_FALSE(m.valid);
    EXPECT_TRUE(m.responsive);
    EXPECT_EQ(m.gdi_objects, 0u);
    EXPECT_EQ(m.working_set_mb, 0u);
    EXPECT_EQ(m.private_mb, 0u);
}

TEST_F(Dashboard, NeedsASelection) {
    show_dashboard();
    EXPECT_EQ(only_line(), "[Dashboard] Please select a CDR instance first.");

    // An index that names no row counts as no selection.
    clear_report_lines();
    CdrInstance i;
    i.pid = GetCurrentProcessId();
    instance_list() = {i};
    selected_instance_index() = 1;
    show_dashboard();
    EXPECT_EQ(only_line(), "[Dashboard] Please select a CDR instance first.");
}

TEST_F(Dashboard, AnsweringThenHungTarget) {
    FakeTarget t;
    ASSERT_TRUE(launch_fake_target(t, L"--hang print --hang-on-request"));
    refresh_instances();
    ASSERT_EQ(instance_list().size(), 1u);
    ASSERT_EQ(selected_instance_index(), 0);
    ASSERT_TRUE(answers_in_time(static_cast<HWND>(instance_list()[0].instance_window)));

    show_dashboard();
    expect_dashboard_line(only_line(), "yes");

    ASSERT_TRUE(request_hang(t));
    ASSERT_TRUE(wait_until_hanging(t));
    clear_report_lines();
    ULONGLONG start = GetTickCount64();
    show_dashboard();
    ULONGLONG waited = GetTickCount64() - start;
    expect_dashboard_line(only_line(), "NO");
    // The dashboard waits its full probe time-out on a freshly hung window.
    EXPECT_GE(waited, 1400u);
}

TEST_F(Dashboard, ExitedTargetCannotBeRead) {
    FakeTarget t;
    ASSERT_TRUE(launch_fake_target(t));
    refresh_instances();
    ASSERT_EQ(instance_list().size(), 1u);
    ASSERT_TRUE(stop_fake_target(t));
    show_dashboard();   // the list still names the exited process
    EXPECT_EQ(only_line(), "[Dashboard] Cannot read CDR process metrics.");
}

}  // namespace
