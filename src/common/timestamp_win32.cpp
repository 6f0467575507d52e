/*
 * Breaks the current time down into a struct owned by the call.
 */
#include "common/timestamp.h"

std::tm local_time_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &now);
    return local;
}
