#include "target/metrics.h"

#include "common/text.h"

int rate_gdi_count(uint32_t count) {
    if (count > 9000) return 2;
    if (count > 8000) return 1;
    return 0;
}

std::u16string gdi_rating_text(int level) {
    switch (level) {
        case 0: return u"OK";
        case 1: return u"Warning (near handle limit)";
        default: return u"Critical (crash likely)";
    }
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
