/*
 * Formats the local time in a stack buffer, then widens it to UTF-16.
 */
#include "common/timestamp.h"

#include "common/text.h"

std::u16string make_timestamp() {
    const std::tm local = local_time_now();
    char buffer[32];
    const size_t n = std::strftime(buffer, sizeof buffer, "%Y%m%d_%H%M%S", &local);
    return ascii_to_u16(std::string_view(buffer, n));
}
