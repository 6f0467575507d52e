#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "cloud/request_deadline.h"

namespace {

TEST(RequestDeadline, WhatIsLeftShrinksToZeroAndStays) {
    const RequestDeadline d = deadline_after(1000, kRequestDeadlineMs);
    EXPECT_EQ(d.end_ms, 21000u);
    const struct {
        uint64_t now;
        uint32_t left;
    } cases[] = {
        {1000, 20000}, {1001, 19999}, {15000, 6000}, {20999, 1}, {21000, 0}, {21001, 0}, {900000, 0},
        // A clock read before the deadline was set (it cannot go back, but nothing breaks).
        {0, 21000},
    };
    for (const auto& c : cases) EXPECT_EQ(remaining_ms(d, c.now), c.left) << c.now;
}

TEST(RequestDeadline, EdgesOfTheClock) {
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    EXPECT_EQ(deadline_after(kMax - 5, 20000).end_ms, kMax) << "saturates instead of wrapping into the past";
    EXPECT_EQ(remaining_ms(deadline_after(kMax - 5, 20000), kMax - 5), 5u);
    EXPECT_EQ(remaining_ms(deadline_after(500, 0), 500), 0u) << "no budget: over at once";
    // More than 32 bits of milliseconds left is reported as the most a wait can take.
    EXPECT_EQ(remaining_ms(RequestDeadline{kMax}, 0), std::numeric_limits<uint32_t>::max());
}

TEST(RequestDeadline, ClosingKeepsItsShareOfTheBudget) {
    const struct {
        uint32_t budget, steps;
    } cases[] = {{kRequestDeadlineMs, 19000}, {4000, 3000}, {3000, 2250}, {1000, 750}, {3, 3}, {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(steps_budget_ms(c.budget), c.steps) << c.budget;
}

}  // namespace
