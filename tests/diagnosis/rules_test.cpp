/*
 * Checks how a classified stack is matched to a diagnosis rule and what is said when no rule fits.
 * The tests build a Classification, a frame list and a rule list by hand or take the builtin
 * rules, pass them to match_rules and look at either the rule it points to or the fallback title
 * and advice. The last test reads the advice texts themselves and compares the buttons and tabs
 * they name with the English language table, which it has to load first.
 */
#include <gtest/gtest.h>

#include <set>

#include "diagnosis/classify.h"
#include "diagnosis/frames.h"
#include "diagnosis/rules.h"
#include "i18n/strings.h"

namespace {

// Category, blame frame and label are set independently of the frame list, so a test can pair a
// category with frames the classifier might never give it.
Classification classified(HangCategory category, StackFrame blame = {}, std::u16string label = u"") {
    Classification c;
    c.category = category;
    c.blame_frame = std::move(blame);
    c.label = std::move(label);
    return c;
}

// An empty module or func sets no condition. A rule with both empty is generic and fits every
// stack of its category. The title is made from the ID one character at a time, which suits the
// ASCII IDs used here.
DiagnosisRule rule(std::string id, HangCategory category, std::u16string module, std::u16string func) {
    DiagnosisRule r;
    r.id = std::move(id);
    r.category = category;
    r.module = std::move(module);
    r.func = std::move(func);
    r.title = u"title of " + std::u16string(r.id.begin(), r.id.end());
    r.severity = u"medium";
    r.advice = u"advice";
    return r;
}

TEST(MatchRules, BuiltinRulesAndFallbacks) {
    const std::vector<DiagnosisRule> rules = builtin_rules();
    struct Case {
        HangCategory category;
        const char* rule_id;            // nullptr: no rule, fallback expected
        std::u16string_view title;
        // Holds the severity when a rule is expected and the advice when the fallback is.
        std::u16string_view severity_or_advice;
    };
    const Case cases[] = {
        {kCategoryPrint, "print-spool-001", u"Stuck in print spooling", u"high"},
        {kCategoryFont, "font-enum-001", u"Stuck in font enumeration/rendering", u"high"},
        {kCategoryPlugin, "plugin-001", u"Stuck in a third-party plugin", u"high"},
        {kCategoryCdrCore, nullptr, u"Blocked in a CDR core module",
         u"Please submit this stack signature so we can analyze and add it."},
        {kCategoryThirdParty, nullptr, u"Blocked in a third-party component",
         u"This component is not part of CDR itself - submit the signature to confirm its source."},
        {kCategorySystemOnly, nullptr, u"Could not classify automatically",
         u"Copy the raw stack, or click 'Submit Unknown (anonymous)' on the Cloud tab to help improve the signature "
         u"database."},
        {kCategoryUnclassified, nullptr, u"Could not classify automatically",
         u"Copy the raw stack, or click 'Submit Unknown (anonymous)' on the Cloud tab to help improve the signature "
         u"database."},
        // The ole rule needs "ole" in the blame module; this blame frame has none.
        {kCategoryOle, nullptr, u"Could not classify automatically",
         u"Copy the raw stack, or click 'Submit Unknown (anonymous)' on the Cloud tab to help improve the signature "
         u"database."},
    };
    // The blame frame is acme in every case, so what changes the result is the category alone. The
    // three builtin rules that match do so without needing anything from this module name.
    const std::vector<StackFrame> frames = {frame(u"ntdll", u"NtWaitForMultipleObjects"), frame(u"acme")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category);
        MatchResult m = match_rules(rules, classified(c.category, frames[1], u"acme"), frames);
        if (c.rule_id) {
            ASSERT_TRUE(m.matched);
            ASSERT_NE(m.rule, nullptr);
            EXPECT_EQ(m.rule->id, c.rule_id);
            EXPECT_EQ(m.rule->title, c.title);
            EXPECT_EQ(m.rule->severity, c.severity_or_advice);
            // On a match the texts are in the rule, and the result's own title and advice stay
            // empty; a caller has to look at matched before choosing where to read.
            EXPECT_TRUE(m.title.empty());
            EXPECT_TRUE(m.advice.empty());
            // The result points into the list itself.
            EXPECT_GE(m.rule, rules.data());
            // Since the pointer leads into the caller's list, that list must outlive the result
            // and not be changed while it is used.
            EXPECT_LT(m.rule, rules.data() + rules.size());
        } else {
            EXPECT_FALSE(m.matched);
            EXPECT_EQ(m.rule, nullptr);
            EXPECT_EQ(m.title, c.title);
            EXPECT_EQ(m.advice, c.severity_or_advice);
        }
    }
}

TEST(MatchRules, FallbackVerdictsOfPrintFontAndPlugin) {
    // An empty rule list gives the fallback of every category.
    const std::vector<StackFrame> frames = {frame(u"x")};
    // With no rules at all, even the categories that have a builtin rule reach their fallback
    // texts.
    EXPECT_EQ(match_rules({}, classified(kCategoryPrint), frames).title, u"Likely a print subsystem issue");
    EXPECT_EQ(match_rules({}, classified(kCategoryPrint), frames).advice,
              u"Check the default printer status, try switching to a virtual printer.");
    EXPECT_EQ(match_rules({}, classified(kCategoryFont), frames).title, u"Likely a font issue");
    EXPECT_EQ(match_rules({}, classified(kCategoryFont), frames).advice,
              u"Trim system fonts, check recently installed fonts.");
    EXPECT_EQ(match_rules({}, classified(kCategoryPlugin), frames).title, u"Stuck in a third-party plugin");
    EXPECT_EQ(match_rules({}, classified(kCategoryPlugin), frames).advice,
              u"Temporarily move the plugin file out to verify.");
}

// A rule with a module or func condition wins over a generic one even when it stands later in the
// list; among rules of the same kind, the first that fits wins.
TEST(MatchRules, SpecificBeatsGenericAndOrderDecidesWithinAKind) {
    std::vector<StackFrame> frames = {frame(u"crlcore", u"CoreHangWait")};
    Classification c = classified(kCategoryCdrCore, frames[0], u"crlcore");
    // The font rule would fit by module but has the wrong category. The specific rules are written
    // in another case than the frame, so they also show that case is ignored: "CRLCORE" fits
    // crlcore and "hangwait" is found inside CoreHangWait.
    std::vector<DiagnosisRule> rules = {
        rule("generic-a", kCategoryCdrCore, u"", u""),
        rule("generic-b", kCategoryCdrCore, u"", u""),
        rule("other-category", kCategoryFont, u"crl", u""),
        rule("specific-a", kCategoryCdrCore, u"CRLCORE", u""),
        rule("specific-b", kCategoryCdrCore, u"", u"hangwait"),
    };
    EXPECT_EQ(match_rules(rules, c, frames).rule->id, "specific-a");
    // Index 3 is specific-a. With it gone, specific-b is the first rule with a condition that
    // fits.
    rules.erase(rules.begin() + 3);
    EXPECT_EQ(match_rules(rules, c, frames).rule->id, "specific-b");
    // Drops specific-b from the end. Only the two generic rules still fit, and the earlier one is
    // taken.
    rules.pop_back();
    EXPECT_EQ(match_rules(rules, c, frames).rule->id, "generic-a");
}

// The two conditions look in different places: func is searched in the symbols of the whole stack,
// module only in the blame frame's module name and image path.
TEST(MatchRules, FuncSearchesEveryFrameModuleOnlyTheBlameFrame) {
    std::vector<StackFrame> frames = {
        frame(u"ntdll", u"NtWaitForMultipleObjects"), frame(u"kernelbase", u"WaitForMultipleObjectsEx"),
        frame(u"acme", u"AcmeHangWait", u"C:\\Program Files\\AcmeSuite\\acme.dll"), frame(u"acme", u"AcmeLoop"),
        frame(u"crlcore", u"CrlDispatchCommand"), frame(u"coreldrw", u"WinMain"),
    };
    // The third frame is to blame, with system frames above it and frames of the host program
    // below, so a hit in any other frame can be told apart from a hit in the blame frame.
    Classification c = classified(kCategoryThirdParty, frames[2], u"acme");
    // func found only in the fifth frame.
    EXPECT_TRUE(match_rules({rule("deep-func", kCategoryThirdParty, u"", u"dispatchcommand")}, c, frames).matched);
    // Only matched is read in these calls: the rule list is a temporary, and a pointer to its rule
    // would dangle after the statement.
    EXPECT_FALSE(match_rules({rule("no-func", kCategoryThirdParty, u"", u"NotThere")}, c, frames).matched);
    // module found only in the blame frame's image path (a folder name).
    EXPECT_TRUE(match_rules({rule("folder", kCategoryThirdParty, u"acmesuite", u"")}, c, frames).matched);
    // module of another frame does not count.
    EXPECT_FALSE(match_rules({rule("not-blame", kCategoryThirdParty, u"crlcore", u"")}, c, frames).matched);
    // Both must hold.
    EXPECT_TRUE(match_rules({rule("both", kCategoryThirdParty, u"acme", u"winmain")}, c, frames).matched);
    // The module fits but the func is in no frame, so one condition that holds is not enough.
    EXPECT_FALSE(match_rules({rule("half", kCategoryThirdParty, u"acme", u"nope")}, c, frames).matched);
    // The category must be equal as a number.
    EXPECT_FALSE(match_rules({rule("font", kCategoryFont, u"acme", u"")}, c, frames).matched);
}

// Names are compared exactly, and an unknown or empty one becomes unclassified without an error. A
// rule with a misspelt category therefore stays in the list but moves to the unclassified stacks,
// where, being generic, it fits.
TEST(MatchRules, MiscasedCategoryNameOnlyMatchesUnclassified) {
    EXPECT_EQ(category_from_name("Print"), kCategoryUnclassified);
    EXPECT_EQ(category_from_name(""), kCategoryUnclassified);
    EXPECT_EQ(category_from_name("third_party"), kCategoryThirdParty);
    EXPECT_EQ(category_from_name("system_only"), kCategorySystemOnly);
    std::vector<StackFrame> frames = {frame(u"fakeprint")};
    std::vector<DiagnosisRule> rules = {rule("miscased", category_from_name("Print"), u"", u"")};
    EXPECT_FALSE(match_rules(rules, classified(kCategoryPrint, frames[0]), frames).matched);
    EXPECT_TRUE(match_rules(rules, classified(kCategoryUnclassified), frames).matched);
}

TEST(MatchRules, PrintRuleGainingAModuleLeavesNoGenericPrintRule) {
    std::vector<DiagnosisRule> rules = builtin_rules();
    // The print rule stands first in the builtin list; the ID check at the end confirms it. Giving
    // it a module turns the generic rule into a specific one, so nothing is left to catch other
    // print hangs.
    rules[0].module = u"hpnet";   // a merged "print-spool-001"
    std::vector<StackFrame> frames = {frame(u"fakeprint", u"PrintHangWait")};
    MatchResult m = match_rules(rules, classified(kCategoryPrint, frames[0], u"fakeprint"), frames);
    // "hpnet" is not in fakeprint and the frame has no image path, so the result is the print
    // fallback.
    EXPECT_FALSE(m.matched);
    EXPECT_EQ(m.title, u"Likely a print subsystem issue");
    // Now the blame module contains "hpnet" when case is ignored, and the same rule fits. The
    // frame is changed before it is copied into the new classification.
    frames[0].module_name = u"HPNetPrint";
    m = match_rules(rules, classified(kCategoryPrint, frames[0], u"HPNetPrint"), frames);
    ASSERT_TRUE(m.matched);
    EXPECT_EQ(m.rule->id, "print-spool-001");
}

}  // namespace

// Advice sends the user to Tovrin's buttons by the labels the interface shows, on the tab that
// shows them: every "'<name>' on the <tab> tab" and "click '<name>'" in an advice names an
// English button label and tab label.
TEST(Rules, AdviceNamesButtonsAsTheInterfaceShowsThem) {
    // The labels come from the language tables, so these must be loaded before the first lookup.
    load_language_tables();
    std::set<std::u16string> buttons, tabs;
    // The key's prefix decides the set: btn_ gives a button label and tab_ a tab label. Other keys
    // are passed over.
    for (const char* key : base_table_keys()) {
        const std::string_view k = key;
        if (k.starts_with("btn_")) buttons.insert(lookup_text(kEnglish, k));
        if (k.starts_with("tab_")) tabs.insert(lookup_text(kEnglish, k));
    }
    std::vector<std::u16string> advice;
    for (const DiagnosisRule& r : builtin_rules()) advice.push_back(r.advice);
    // Goes through the category numbers from 0 to kCategoryUnclassified, so the fallback texts are
    // checked along with the rules' own advice.
    for (int c = 0; c <= int(kCategoryUnclassified); ++c) advice.emplace_back(fallback_verdict(HangCategory(c)).advice);
    int references = 0;
    for (const std::u16string& text : advice) {
        // Quotes are taken in pairs, so a plain apostrophe inside an advice, as in "don't", would
        // be read as an opening quote and shift or break the pairs after it.
        for (size_t open = text.find(u'\''); open != std::u16string::npos; open = text.find(u'\'', open + 1)) {
            const size_t close = text.find(u'\'', open + 1);
            ASSERT_NE(close, std::u16string::npos);
            const std::u16string name = text.substr(open + 1, close - open - 1);
            const std::u16string_view after = std::u16string_view(text).substr(close + 1);
            // "click " has 6 characters. The test of open comes first because the subtraction
            // would wrap around for a quote near the start of the text.
            const bool clicked = open >= 6 && std::u16string_view(text).substr(open - 6, 6) == u"click ";
            if (after.starts_with(u" on the ")) {
                // " on the " has 8 characters, so the tab's name starts there. For " on the Cloud
                // tab to help" the search finds " tab" at 13, and the 5 characters from 8 give
                // "Cloud".
                const size_t tab_end = after.find(u" tab", 8);
                ASSERT_NE(tab_end, std::u16string_view::npos);
                EXPECT_TRUE(tabs.count(std::u16string(after.substr(8, tab_end - 8)))) << std::string(name.begin(), name.end());
                EXPECT_TRUE(buttons.count(name)) << std::string(name.begin(), name.end());
                ++references;
            } else if (clicked) {
                EXPECT_TRUE(buttons.count(name)) << std::string(name.begin(), name.end());
                ++references;
            }
            // Continues behind the closing quote, so that it is not taken as the opening of the
            // next name. A quoted name with neither wording around it is skipped and not counted.
            open = close;
        }
    }
    // Without a lower limit the test would also pass if the wording changed and no reference were
    // recognised any more.
    EXPECT_GE(references, 2);
}
