/*
 * Checks number texts at both ends of the 64-bit range, and that narrowing to ASCII puts '?' for
 * other characters.
 */
#include <gtest/gtest.h>
#include "common/text.h"

TEST(Text, DecimalAndAscii) {
    EXPECT_EQ(u16_decimal(0), u"0");
    EXPECT_EQ(u16_decimal(-42), u"-42");
    EXPECT_EQ(u16_decimal(INT64_MIN), u"-9223372036854775808");
    EXPECT_EQ(u16_decimal_unsigned(UINT64_MAX), u"18446744073709551615");
    EXPECT_EQ(ascii_to_u16("PID 1"), u"PID 1");
    EXPECT_EQ(u16_to_ascii(u"a\u00e9b"), "a?b");
}
