/*
 * Turns the counters of one instance into the dashboard line, with a rating of the GDI count
 * against fixed thresholds; metrics not marked valid give the failure line alone.
 */
#include "target/metrics.h"

#include "common/text.h"

GdiRating rate_gdi_count(uint32_t count) {
    // The higher bound is tested first and both are strict: 9000 is still Warning, 9001 Critical.
    if (count > 9000) return GdiRating::Critical;
    if (count > 8000) return GdiRating::Warning;
    return GdiRating::Ok;
}

std::u16string gdi_rating_text(GdiRating rating) {
    switch (rating) {
        case GdiRating::Ok: return u"OK";
        case GdiRating::Warning: return u"Warning (near handle limit)";
        // Leaves the switch for the return below, which also serves a value outside the enum.
        case GdiRating::Critical: break;
    }
    return u"Critical (crash likely)";
}

std::u16string dashboard_line(const ProcessMetrics& m) {
    if (!m.valid) return kDashboardNoMetrics;
    std::u16string line = u"[Dashboard] GDI handles: ";
    line += u16_decimal_unsigned(m.gdi_objects);
    line += u" (" + gdi_rating_text(rate_gdi_count(m.gdi_objects)) + u")  Working set: ";
    line += u16_decimal_unsigned(m.working_set_mb);
    line += u" MB  Private: ";
    line += u16_decimal_unsigned(m.private_mb);
    line += u" MB  Responsive: ";
    line += m.responsive ? u"yes" : u"NO";
    return line;
}
