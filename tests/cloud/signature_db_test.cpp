/*
 * Checks how a JSON document of diagnosis rules is merged into a database in memory, with no file
 * or network involved. Each test builds its own database, usually from the four built-in rules,
 * merges a document and looks at the rules, their order and the version. A merge either takes over
 * the usable rules or returns false and leaves the database as it was. The loading tests go one
 * level up, to the message, count and version reported for a merge, and to the text lines made
 * from them.
 */
#include <gtest/gtest.h>

#include "cloud/signature_db.h"

namespace {

SignatureDb builtin_db() {
    SignatureDb db;
    db.rules = builtin_rules();
    return db;
}

// Keeps the order of the rules, so comparing two results also shows that nothing was moved.
std::vector<std::string> ids(const SignatureDb& db) {
    std::vector<std::string> out;
    for (const DiagnosisRule& r : db.rules) out.push_back(r.id);
    return out;
}

// An id and a title are enough for a rule. It goes to the end, after the four built-in ones, and
// the missing fields get their defaults.
TEST(MergeSignatures, NewRuleTakesDefaults) {
    SignatureDb db = builtin_db();
    ASSERT_TRUE(merge_signatures(db, R"({"version":3,"rules":[{"id":"x","title":"T"}]})"));
    ASSERT_EQ(db.rules.size(), 5u);
    EXPECT_EQ(db.version, 3);
    const DiagnosisRule& r = db.rules.back();
    EXPECT_EQ(r.id, "x");
    EXPECT_EQ(r.category, kCategoryUnclassified);
    EXPECT_EQ(r.severity, u"medium");
    EXPECT_EQ(r.title, u"T");
    EXPECT_TRUE(r.module.empty() && r.func.empty() && r.advice.empty());
}

// The raw string keeps the backslash, so it is the JSON parser that turns the escape into the
// accented letter. Unknown keys in the rule or the document are ignored, and without a version the
// database keeps its 0.
TEST(MergeSignatures, ReadsEveryFieldAndConvertsText) {
    SignatureDb db;
    ASSERT_TRUE(merge_signatures(db, R"({"rules":[{"id":"p","category":"print","module":"spool\u00e9",)"
                                     R"("func":"Open","title":"Ti","severity":"high","advice":"Do it",)"
                                     R"("extra":5}],"other":[]})"));
    ASSERT_EQ(db.rules.size(), 1u);
    const DiagnosisRule& r = db.rules[0];
    EXPECT_EQ(r.category, kCategoryPrint);
    EXPECT_EQ(r.module, u"spool\u00e9");
    EXPECT_EQ(r.func, u"Open");
    EXPECT_EQ(r.severity, u"high");
    EXPECT_EQ(r.advice, u"Do it");
    EXPECT_EQ(db.version, 0);
}

// An unknown or differently cased name does not spoil the rule: it is merged as unclassified, code
// 7.
TEST(MergeSignatures, CategoriesAreExactNames) {
    const std::pair<const char*, int32_t> cases[] = {
        {"plugin", 0}, {"print", 1},  {"font", 2},   {"ole", 3},       {"cdr_core", 4}, {"third_party", 5},
        {"system_only", 6}, {"Print", 7}, {"FONT", 7}, {"unclassified", 7}, {"", 7},
    };
    for (auto [name, code] : cases) {
        SignatureDb db;
        std::string doc = std::string(R"({"rules":[{"id":"a","title":"t","category":")") + name + "\"}]}";
        ASSERT_TRUE(merge_signatures(db, doc)) << name;
        EXPECT_EQ(db.rules[0].category, code) << name;
    }
    SignatureDb db;
    // A number is not accepted as a category, even though 1 is the code for print.
    ASSERT_TRUE(merge_signatures(db, R"({"rules":[{"id":"a","title":"t","category":1}]})"));
    EXPECT_EQ(db.rules[0].category, kCategoryUnclassified);
}

TEST(MergeSignatures, OverridesInPlaceById) {
    SignatureDb db = builtin_db();
    auto before = ids(db);
    ASSERT_TRUE(merge_signatures(db, R"({"rules":[{"id":"font-enum-001","title":"New font title","category":"ole"}]})"));
    EXPECT_EQ(ids(db), before);
    EXPECT_EQ(db.rules[1].title, u"New font title");
    EXPECT_EQ(db.rules[1].category, kCategoryOle);
    EXPECT_EQ(db.rules[1].severity, u"medium");   // every field is overwritten, defaults included
    // Ids compare byte for byte: another case is another rule.
    ASSERT_TRUE(merge_signatures(db, R"({"rules":[{"id":"FONT-enum-001","title":"x"}]})"));
    EXPECT_EQ(db.rules.size(), 5u);
}

// The first "d" is appended at index 4 and "n" at index 5; the second "d" then finds the first and
// overwrites it in place. That makes 6 rules and not 7.
TEST(MergeSignatures, DuplicateNewIdsAppendThenOverwrite) {
    SignatureDb db = builtin_db();
    ASSERT_TRUE(merge_signatures(db, R"({"rules":[{"id":"d","title":"first"},{"id":"n","title":"n"},)"
                                     R"({"id":"d","title":"second"}]})"));
    ASSERT_EQ(db.rules.size(), 6u);
    EXPECT_EQ(db.rules[4].id, "d");
    EXPECT_EQ(db.rules[4].title, u"second");
    EXPECT_EQ(db.rules[5].id, "n");
}

// The fraction is cut off before the comparison: with the database at 5, 4.99 becomes 4 and is
// refused as older. The sign is checked before the cut, so -0.5 is refused although it would
// become 0. A version of 0 merges like a missing one and leaves the 5 in place.
TEST(MergeSignatures, VersionRules) {
    struct V {
        int32_t db_version;
        const char* version_json;   // text after "version": or nullptr for none
        bool merged;
        int32_t after;
    };
    // A version that is there must be a number from 0 to 2147483647 (a fraction is cut off);
    // anything else makes the document invalid.
    const V cases[] = {
        {5, "3", false, 5},    {5, "5", true, 5},     {5, "0", true, 5},        {5, nullptr, true, 5},
        {5, "7", true, 7},     {0, "2.9", true, 2},   {0, "\"7\"", false, 0},   {5, "-1", false, 5},
        {5, "-9.5", false, 5}, {0, "2147483647", true, 2147483647},             {0, "2147483648", false, 0},
        {5, "-2147483649", false, 5}, {9, "1e999", false, 9},                   {5, "4.99", false, 5},
        {0, "null", false, 0}, {0, "true", false, 0}, {0, "[7]", false, 0},     {0, "-0.5", false, 0},
    };
    for (const V& c : cases) {
        SignatureDb db = builtin_db();
        db.version = c.db_version;
        std::string doc = "{";
        if (c.version_json) doc += std::string("\"version\":") + c.version_json + ",";
        doc += R"("rules":[{"id":"v","title":"t"}]})";
        EXPECT_EQ(merge_signatures(db, doc), c.merged) << doc;
        EXPECT_EQ(db.version, c.after) << doc;
        EXPECT_EQ(db.rules.size(), c.merged ? 5u : 4u) << doc;
    }
}

// Version 9 is newer than the database's 2, so these documents are refused for their form or their
// rules. In the long one, each element lacks a usable id or title or is no object; in the last,
// text follows a valid document.
TEST(MergeSignatures, RefusedDocumentsLeaveDbUnchanged) {
    const char* cases[] = {
        "",
        "not json",
        "[1,2]",
        R"({"version":9})",
        R"({"version":9,"rules":{}})",
        R"({"version":9,"rules":[]})",
        R"({"version":9,"rules":[{"title":"no id"},{"id":"","title":"empty id"},{"id":"no title"},)"
        R"({"id":"t","title":""},{"id":5,"title":"t"},{"id":"x","title":7},1,"s",null,[]]})",
        R"({"version":9,"rules":[{"id":"x","title":"t"}]} trailing)",
    };
    for (const char* doc : cases) {
        SignatureDb db = builtin_db();
        db.version = 2;
        EXPECT_FALSE(merge_signatures(db, doc)) << doc;
        EXPECT_EQ(db.version, 2) << doc;
        EXPECT_EQ(ids(db), ids(builtin_db())) << doc;
    }
}

// One usable rule is enough to accept the document and its version; the number, the rule without a
// title and the one without an id are passed over.
TEST(MergeSignatures, SkipsUnusableElementsAmongGoodOnes) {
    SignatureDb db;
    ASSERT_TRUE(merge_signatures(db, R"({"version":4,"rules":[1,{"id":"a"},{"id":"b","title":"B"},{"title":"c"}]})"));
    EXPECT_EQ(ids(db), std::vector<std::string>{"b"});
    EXPECT_EQ(db.version, 4);
}

// The steps share one database, so each builds on the rules and the version the one before left
// behind.
TEST(LoadSignatureBytes, MessagesAndCounts) {
    SignatureDb db = builtin_db();
    SignatureLoadResult r = load_signature_bytes(db, "");
    EXPECT_EQ(r.message, u"Using built-in base signature database");
    EXPECT_EQ(r.rule_count, 4);
    EXPECT_EQ(r.version, 0);
    EXPECT_EQ(signature_load_line(r), u"[Signatures] Using built-in base signature database (4 rules)");
    // A load that merged nothing gives an empty line, so there is no hot update to report.
    EXPECT_EQ(hot_update_line(r), u"");

    r = load_signature_bytes(db, R"({"version":3,"rules":[{"id":"x","title":"T"}]})");
    EXPECT_EQ(r.message, u"Loaded locally cached signature database");
    EXPECT_EQ(r.rule_count, 5);
    EXPECT_EQ(r.version, 3);
    EXPECT_EQ(signature_load_line(r), u"[Signatures] Loaded locally cached signature database (5 rules)");
    EXPECT_EQ(hot_update_line(r), u"[Cloud] Signatures hot-updated to v3 in background (5 rules).");

    // Older than the live database: refused, reported as built-in, version 0.
    r = load_signature_bytes(db, R"({"version":2,"rules":[{"id":"y","title":"T"}]})");
    EXPECT_EQ(r.message, u"Using built-in base signature database");
    // The count is that of the live database, which still holds the rule "x" from the step before,
    // even though the message speaks of the built-in one.
    EXPECT_EQ(r.rule_count, 5);
    EXPECT_EQ(r.version, 0);

    // Merged without a version: the database version (3) is reported.
    r = load_signature_bytes(db, R"({"rules":[{"id":"z","title":"T"}]})");
    EXPECT_EQ(r.version, 3);
    EXPECT_EQ(r.rule_count, 6);
}

// Only the full-width parenthesis U+FF08 starts the short form, which runs to the end of the text.
// An ASCII parenthesis does not count, so "abc (x)" stays whole.
TEST(StartupSignatureStatus, FromFullWidthParenthesisOrWhole) {
    EXPECT_EQ(startup_signature_status(u"Using built-in base signature database"),
              u"Using built-in base signature database");
    EXPECT_EQ(startup_signature_status(u"abc\uFF08x\uFF09"), u"\uFF08x\uFF09");
    EXPECT_EQ(startup_signature_status(u"abc (x)"), u"abc (x)");
    EXPECT_EQ(startup_signature_status(u""), u"");
}

}  // namespace
