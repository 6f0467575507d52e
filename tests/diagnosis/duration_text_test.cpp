/*
 * Checks how elapsed milliseconds are rounded and when the unit changes.
 */
#include <gtest/gtest.h>

#include "diagnosis/duration_text.h"

namespace {

TEST(DurationText, SecondsThenMinutesThenHours) {
    struct Case {
        uint64_t ms;
        std::u16string seconds, duration;
    };
    // Rounding comes before the unit is chosen: 59'950 ms becomes 60 s, hence 1 min 0 s. From an
    // hour on, leftover seconds are dropped.
    const Case cases[] = {
        {0, u"0.0 s", u"0.0 s"},
        {1949, u"1.9 s", u"1.9 s"},
        {1950, u"2.0 s", u"2.0 s"},
        {59'949, u"59.9 s", u"59.9 s"},
        {59'950, u"60.0 s", u"1 min 0 s"},
        {200'400, u"200.4 s", u"3 min 20 s"},
        {3'599'400, u"3599.4 s", u"59 min 59 s"},
        {3'599'500, u"3599.5 s", u"1 h 0 min"},
        {7'559'000, u"7559.0 s", u"2 h 5 min"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(seconds_text(c.ms), c.seconds) << c.ms;
        EXPECT_EQ(duration_text(c.ms), c.duration) << c.ms;
    }
}

}  // namespace
