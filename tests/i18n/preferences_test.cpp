#include <gtest/gtest.h>

#include "i18n/preferences.h"
#include "i18n/strings.h"

TEST(Preferences, ReaderCases) {
    struct Case {
        const char16_t* text;
        int32_t system_default;
        int32_t want;
    };
    const Case cases[] = {
        {u"{\"lang\":11}\n", 6, 11},        // saved language wins over the UI language
        {u"{\"lang\":4}\n", 0, 4},
        {u"{\"lang\":99}\n", 6, 6},         // above 13: system default
        {u"{\"lang\":-1}\n", 6, 6},         // negative is above 13 as an unsigned value
        {u"{\"lang\":\"en\"}\n", 6, 0},     // no digit after the colon reads as 0
        {u"{\"language\":4}\n", 6, 6},      // no "lang" with both quotes
        {u"{\"lang\" : \n 5 }\n", 4, 5},    // white space before the number is skipped
        {u"x \"lang\" y: +7 z\n", 4, 7},    // anything around it is ignored
        {u"{\"lang\"}\n", 8, 8},            // no colon after the key
        {u"", 6, 6},
        {u"\"lang\"", 6, 6},                // six characters but no colon
        {u"{\"lang\":99}\n", 99, 4},        // a bad system default becomes English
    };
    for (const Case& c : cases)
        EXPECT_EQ(language_from_preferences(c.text, c.system_default), c.want) << std::u16string(c.text).size();
}

TEST(Preferences, WriterAndLanguageIds) {
    EXPECT_EQ(format_preferences(4), "{\"lang\":4}\n");
    EXPECT_EQ(format_preferences(13), "{\"lang\":13}\n");

    struct Case {
        uint16_t langid;
        int32_t want;
    };
    const Case cases[] = {{0x0804, 0}, {0x0404, 0}, {0x1004, 0}, {0x0C04, 4}, {0x0407, 6}, {0x040C, 5},
                          {0x0C0A, 12}, {0x0410, 7}, {0x0816, 10}, {0x0411, 8}, {0x0409, 4}, {0x0419, 4}};
    for (const Case& c : cases) EXPECT_EQ(language_for_langid(c.langid), c.want) << c.langid;

    EXPECT_EQ(language_at(3), 3);
    EXPECT_EQ(language_at(13), 13);
    EXPECT_EQ(language_at(14), kEnglish);
    EXPECT_EQ(language_at(-1), kEnglish);
    set_language(14);
    EXPECT_EQ(current_language(), kEnglish);
    set_language(11);
    EXPECT_EQ(current_language(), 11);
}
