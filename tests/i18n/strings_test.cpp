/*
 * Checks the translation tables and the lookup over them: which text a language and key give, what
 * happens when either is unknown, and whether the translations are complete. The tables are
 * global, so each test that looks up texts loads them first. The language list shown to the user
 * is checked separately.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/settings.h"
#include "common/version.h"
#include "i18n/strings.h"
#include "i18n/translations.h"

TEST(Strings, LookupFallbackChain) {
    load_language_tables();
    EXPECT_EQ(lookup_text(kEnglish, "btn_capture"), u"Capture Now (when stuck)");
    EXPECT_EQ(lookup_text(kSimplifiedChinese, "btn_capture"), u"立即抓拍(卡顿时点此)");
    // Runs past both ends of 0..13, so an unknown key gives the marker even where the language
    // itself falls back to English.
    for (int32_t lang = -1; lang <= 15; ++lang) EXPECT_EQ(lookup_text(lang, "no_such_key"), u"<missing>");
    // Outside 0..13: English.
    EXPECT_EQ(lookup_text(-1, "tab_fix"), u"Fix");
    EXPECT_EQ(lookup_text(14, "tab_fix"), u"Fix");
    EXPECT_EQ(lookup_text(99, "tab_fix"), u"Fix");
    // Keys compare byte for byte.
    EXPECT_EQ(lookup_text(kEnglish, "BTN_CAPTURE"), u"<missing>");
    // tr() takes no language and uses the current one, which is shared state, so it is set before
    // the check.
    set_current_language(kEnglish);
    EXPECT_EQ(tr("tab_about"), u"About");
}

TEST(Strings, SiteButtonNamesTheConfiguredAddress) {
    load_language_tables();
    // The expected text is built from the configured address, so changing the address does not
    // break the test.
    EXPECT_EQ(lookup_text(kEnglish, "btn_site"), u"Visit " + product_site_address());
    EXPECT_EQ(lookup_text(kSimplifiedChinese, "btn_site"), u"访问 " + product_site_address());
}

TEST(Strings, EveryLanguageTranslatesEveryKey) {
    load_language_tables();
    auto keys = base_table_keys();
    // A new key needs this number raised and a text in each of the 12 lists.
    EXPECT_EQ(keys.size(), 68u);
    ASSERT_EQ(language_entry_lists().size(), 12u);
    std::set<int32_t> languages;
    for (auto list : language_entry_lists()) {
        ASSERT_FALSE(list.empty());
        // The first entry decides which language the list is for and the loop below holds the
        // others to it. The list must not be empty at this point.
        int32_t lang = list.front().language;
        languages.insert(lang);
        // Holds strings rather than pointers, so keys are compared by their content.
        std::set<std::string> seen;
        for (const LanguageEntry& e : list) {
            EXPECT_EQ(e.language, lang);
            EXPECT_TRUE(e.text && *e.text) << lang << " " << e.key;
            seen.insert(e.key);
        }
        for (const char* key : keys) EXPECT_TRUE(seen.count(key)) << lang << " lacks " << key;
        // Names of the product and its maker stay as they are.
        const std::u16string& title = lookup_text(lang, "app_title");
        // Searching backwards from position 0 can only match at the very start, so 0 means the
        // title begins with this text.
        EXPECT_EQ(title.rfind(u"Tovrin v" TOVRIN_SHORT_VERSION_TEXT " - ", 0), 0u) << lang;
        EXPECT_NE(title.find(u"Orvane"), std::u16string::npos) << lang;
        EXPECT_EQ(lookup_text(lang, "brand_title"), u"Tovrin");
        // The value a text names is put where its mark stands: every translation keeps the mark.
        for (auto [key, mark] : {std::pair{"verdict_time", u"{time}"}, {"verdict_confidence", u"{level}"},
                                 {"verdict_suspect", u"{module}"}})
            EXPECT_NE(lookup_text(lang, key).find(mark), std::u16string::npos) << lang << " " << key;
    }
    // Twelve different ids show that no two lists share a language. 0 and 4, Simplified Chinese
    // and English, are not among them.
    EXPECT_EQ(languages, (std::set<int32_t>{1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
}

TEST(Strings, LanguageListEndsWithMarker) {
    auto list = language_list();
    // 14 languages, 0 to 13, and the end marker at index 14.
    ASSERT_EQ(list.size(), 15u);
    EXPECT_EQ(list[4].name, u"English");
    EXPECT_EQ(list[0].name, u"简体中文");
    EXPECT_EQ(list[14].id, kLanguageEnd);
    EXPECT_TRUE(list[14].name.empty());
}
