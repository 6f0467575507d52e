/*
 * Pure arithmetic on a request's time budget; the caller passes in the clock value.
 */
#include "cloud/request_deadline.h"

#include <limits>

RequestDeadline deadline_after(uint64_t now_ms, uint32_t budget_ms) {
    // Comparing with kLatest - budget_ms avoids forming a sum that could wrap.
    constexpr uint64_t kLatest = std::numeric_limits<uint64_t>::max();
    return {now_ms > kLatest - budget_ms ? kLatest : now_ms + budget_ms};
}

uint32_t remaining_ms(RequestDeadline deadline, uint64_t now_ms) {
    if (now_ms >= deadline.end_ms) return 0;
    const uint64_t left = deadline.end_ms - now_ms;
    // Clamped, since a plain cast would keep only the low 32 bits.
    return left > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : uint32_t(left);
}

uint32_t steps_budget_ms(uint32_t budget_ms) {
    // 20000 gives min(5000, 1000), leaving 19000; 2000 gives 500, leaving 1500.
    const uint32_t quarter = budget_ms / 4;
    return budget_ms - (quarter < kCloseShareMs ? quarter : kCloseShareMs);
}
