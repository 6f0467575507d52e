/*
 * Checks the steps that turn raw counters into the dashboard text, using plain values and no
 * process or window. A GDI count is rated and the rating gets its wording, byte counts become
 * whole megabytes, and a filled ProcessMetrics is formatted as one line. The valid flag decides
 * between that line and a fixed failure message.
 */
#include "target/metrics.h"

#include <gtest/gtest.h>

#include <cstdint>

// Both limits belong to the lower level: 8000 is still OK and 9000 still a warning, while 8001 and
// 9001 move up.
TEST(GdiRating, BoundariesAndTexts) {
    struct Case { uint32_t count; GdiRating level; const char16_t* text; };
    const Case cases[] = {
        {0, GdiRating::Ok, u"OK"},
        {8000, GdiRating::Ok, u"OK"},
        {8001, GdiRating::Warning, u"Warning (near handle limit)"},
        {9000, GdiRating::Warning, u"Warning (near handle limit)"},
        {9001, GdiRating::Critical, u"Critical (crash likely)"},
        {UINT32_MAX, GdiRating::Critical, u"Critical (crash likely)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(rate_gdi_count(c.count), c.level);
        EXPECT_EQ(gdi_rating_text(rate_gdi_count(c.count)), c.text);
    }
}

TEST(DashboardLine, WholeMegabytesRoundedDown) {
    // 1048575 is one byte short of 2^20, so it gives 0.
    EXPECT_EQ(bytes_to_mb(1048575), 0u);
    EXPECT_EQ(bytes_to_mb(1048576), 1u);
    EXPECT_EQ(bytes_to_mb(3 * 1048576 + 1048575), 3u);
    EXPECT_EQ(bytes_to_mb(UINT64_MAX), UINT64_MAX >> 20);
}

TEST(DashboardLine, ExactText) {
    ProcessMetrics m;
    m.valid = true;
    m.gdi_objects = 8001;
    m.working_set_mb = bytes_to_mb(1048575);
    m.private_mb = 1234567;
    m.responsive = true;
    EXPECT_EQ(dashboard_line(m),
              u"[Dashboard] GDI handles: 8001 (Warning (near handle limit))  Working set: 0 MB  Private: 1234567 MB"
              u"  Responsive: yes");
    m.gdi_objects = 9001;
    m.working_set_mb = 20000;
    m.private_mb = 0;
    m.responsive = false;
    EXPECT_EQ(dashboard_line(m),
              u"[Dashboard] GDI handles: 9001 (Critical (crash likely))  Working set: 20000 MB  Private: 0 MB"
              u"  Responsive: NO");
    // private_mb keeps its 0 from the previous case.
    m.gdi_objects = 0;
    m.working_set_mb = 0;
    m.responsive = true;
    EXPECT_EQ(dashboard_line(m), u"[Dashboard] GDI handles: 0 (OK)  Working set: 0 MB  Private: 0 MB  Responsive: yes");
}

TEST(DashboardLine, UnreadableProcessGivesTheFailureLineOnly) {
    ProcessMetrics m;   // valid false, as after a failed open
    // A non-zero count shows that leftover numbers stay out of the failure line.
    m.gdi_objects = 5;
    EXPECT_EQ(dashboard_line(m), u"[Dashboard] Cannot read CDR process metrics.");
}
