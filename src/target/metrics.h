// Counters of a running instance and the one-line dashboard built from them.
#pragma once
#include <cstdint>
#include <string>

struct ProcessMetrics {
    uint32_t gdi_objects = 0;      // 0 when the query fails
    uint64_t working_set_mb = 0;   // whole MiB, rounded down; 0 when the memory query fails
    uint64_t private_mb = 0;
    bool responsive = true;        // true when no window is known or the process could not be opened
    bool valid = false;            // the process could be opened
};

// The dashboard's probe waits longer than the one before a capture (800 ms).
constexpr uint32_t kDashboardProbeTimeoutMs = 1500;

// How close a GDI object count is to the per-process limit.
enum class GdiRating { Ok, Warning, Critical };

// Ok up to 8000, Warning up to 9000, Critical above.
GdiRating rate_gdi_count(uint32_t count);
std::u16string gdi_rating_text(GdiRating rating);

// Bytes to whole MiB, rounded down.
constexpr uint64_t bytes_to_mb(uint64_t bytes) { return bytes >> 20; }

// "[Dashboard] GDI handles: N (rating)  Working set: N MB  Private: N MB  Responsive: yes|NO",
// or the failure line when the process could not be opened.
std::u16string dashboard_line(const ProcessMetrics& metrics);

inline constexpr char16_t kDashboardNoSelection[] = u"[Dashboard] Please select a CDR instance first.";
inline constexpr char16_t kDashboardNoMetrics[] = u"[Dashboard] Cannot read CDR process metrics.";
