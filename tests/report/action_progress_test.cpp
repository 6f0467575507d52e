/*
 * Checks the percentage arithmetic, the replaceable receiver of progress reports and the cancel
 * flag. The receiver and the flag outlast a single test, so the tests that use them leave no
 * receiver set and no cancel pending.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "report/action_progress.h"

namespace {

std::vector<Progress> g_seen;
void keep(const Progress& p) { g_seen.push_back(p); }

}  // namespace

TEST(ActionProgress, PercentOfIsRoundedDownAndOnlyAllOfItIsAHundred) {
    struct Case {
        uint64_t done, total;
        uint32_t percent;
    };
    // A zero total gives 0, not a division by zero, and 150 of 100 stops at 100. With a total of
    // 2^62, multiplying by 100 first would overflow 64 bits.
    const Case cases[] = {{0, 0, 0},     {7, 0, 0},      {0, 100, 0},    {1, 3, 33},
                          {2, 3, 66},    {99, 100, 99},  {100, 100, 100}, {150, 100, 100},
                          {(uint64_t(1) << 62) - 1, uint64_t(1) << 62, 99}, {uint64_t(3) << 40, uint64_t(4) << 40, 75}};
    for (const Case& c : cases) EXPECT_EQ(percent_of(c.done, c.total), c.percent) << c.done << " of " << c.total;
}

TEST(ActionProgress, ReportsGoToTheSinkSetAndNowhereWithout) {
    g_seen.clear();
    report_progress({ProgressKind::LoadingSymbols});   // the default drops it
    const ProgressSink default_sink = set_progress_sink(keep);
    EXPECT_NE(default_sink, nullptr);
    EXPECT_NE(default_sink, keep);
    report_progress({ProgressKind::CleanupFolders, 4});
    EXPECT_EQ(set_progress_sink(nullptr), keep);
    report_progress({ProgressKind::CleanupFolders, 5});
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0], (Progress{ProgressKind::CleanupFolders, 4}));
}

TEST(ActionProgress, CancelRequestStaysUntilCleared) {
    clear_cancel_request();
    EXPECT_FALSE(cancel_requested());
    request_cancel();
    // Requests do not add up: one clear undoes both.
    request_cancel();
    EXPECT_TRUE(cancel_requested());
    clear_cancel_request();
    EXPECT_FALSE(cancel_requested());
}
