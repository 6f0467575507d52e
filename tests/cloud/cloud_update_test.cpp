/*
 * Checks the cloud code that only turns text into results, with no network, registry or file
 * involved. A downloaded document goes through apply_signature_download, which merges rules into a
 * SignatureDb and hands back a message and a write_cache flag. That message is then input for
 * update_line_tone and update_status_text, so the same texts return as literals in several tests.
 * background_download_acceptable gives its verdict from the cached text instead of a live
 * database. The submission tests build a JSON body from frames, and one reads it back with
 * parse_json.
 */
#include <gtest/gtest.h>

#include "cloud/cloud_update.h"
#include "cloud/frames.h"
#include "cloud/json.h"
#include "common/utf8.h"
#include "common/version.h"

namespace {

using namespace std::string_literals;

// Ids run from n0 to n7 and match none of the four built-in rules, so merging this into them gives
// 4 + 8 = 12.
std::string eight_new_rules(int version) {
    std::string doc = "{\"version\":" + std::to_string(version) + ",\"rules\":[";
    // The inner parentheses make the right side a std::string first; without them the code would
    // add two character pointers, which does not compile.
    for (int i = 0; i < 8; ++i) doc += (i ? "," : "") + ("{\"id\":\"n" + std::to_string(i) + "\",\"title\":\"t\"}");
    return doc + "]}";
}

// One database passes through the steps in order, so each expectation depends on the version and
// rules the accepted steps before it left behind.
TEST(ApplySignatureDownload, Outcomes) {
    SignatureDb db;
    db.rules = builtin_rules();
    UpdateOutcome o = apply_signature_download(db, "");
    EXPECT_EQ(o.message, u"Cloud unreachable, keeping current signatures");
    EXPECT_FALSE(o.write_cache);

    o = apply_signature_download(db, eight_new_rules(7));
    EXPECT_EQ(o.message, u"Signatures updated to v7 (12 rules)");
    EXPECT_TRUE(o.write_cache);

    // Version 6 is below the 7 now held, so the document is refused, nothing is to be cached and
    // the 12 rules stay.
    o = apply_signature_download(db, eight_new_rules(6));
    EXPECT_EQ(o.message, u"Cloud data format invalid, ignored");
    EXPECT_FALSE(o.write_cache);
    EXPECT_EQ(db.rules.size(), 12u);

    // A document without a version is accepted and leaves the held version at 7; the one new id
    // makes 13 rules.
    o = apply_signature_download(db, R"({"rules":[{"id":"q","title":"t"}]})");
    EXPECT_EQ(o.message, u"Signatures updated to v7 (13 rules)");

    // With no rules and no version held before, the same document reports v0 and a single rule.
    SignatureDb fresh;
    o = apply_signature_download(fresh, R"({"rules":[{"id":"q","title":"t"}]})");
    EXPECT_EQ(o.message, u"Signatures updated to v0 (1 rules)");

    // A document cut at the size limit no longer parses.
    std::string doc = eight_new_rules(8);
    // Dropping the last brace is the only defect: version 8 is newer than 7 and would pass the
    // version check.
    o = apply_signature_download(db, doc.substr(0, doc.size() - 1));
    EXPECT_EQ(o.message, u"Cloud data format invalid, ignored");
}

// The disabled text is Normal although no update took place; only the unreachable and invalid
// texts count as errors here.
TEST(UpdateLineTone, AFailedUpdateIsAnError) {
    EXPECT_EQ(update_line_tone(kUpdateUnreachable), LineTone::Error);
    EXPECT_EQ(update_line_tone(kUpdateInvalid), LineTone::Error);
    EXPECT_EQ(update_line_tone(kUpdateNetworkDisabled), LineTone::Normal);
    EXPECT_EQ(update_line_tone(u"Signatures updated to v7 (12 rules)"), LineTone::Normal);
}

// The result runs from the first "(" to the end of the text; a message without one comes back
// whole.
TEST(UpdateStatusText, FromFirstParenthesis) {
    EXPECT_EQ(update_status_text(u"Signatures updated to v7 (12 rules)"), u"(12 rules)");
    EXPECT_EQ(update_status_text(kUpdateNetworkDisabled), u"(can be enabled in settings)");
    EXPECT_EQ(update_status_text(kUpdateUnreachable), kUpdateUnreachable);
    EXPECT_EQ(update_status_text(kUpdateInvalid), kUpdateInvalid);
}

// The background update judges a download as the foreground update does, against what the
// cache file holds; only what it accepts replaces the cache.
TEST(BackgroundDownloadAcceptable, TheForegroundChecksAgainstTheCache) {
    // The baseline for most rows: version 5 with two usable rules.
    const std::string v5 = R"({"version":5,"rules":[{"id":"a","title":"A"},{"id":"b","title":"B"}]})";
    struct Case {
        const char* what;
        std::string cached;
        std::string body;
        // The expected verdict: true when body may replace cached.
        bool stored;
    };
    // Versions 6 and 5 and a missing version pass against the cached 5, while 3 is refused. A rule
    // needs both id and title to count, and a document without a usable rule is refused whatever
    // its version. The cached version 9 with empty rules has no say, so version 3 passes there; a
    // negative version fails even with no cache.
    const Case cases[] = {
        {"newer", v5, R"({"version":6,"rules":[{"id":"a","title":"A2"}]})", true},
        {"same version", v5, R"({"version":5,"rules":[{"id":"c","title":"C"}]})", true},
        {"no version", v5, R"({"rules":[{"id":"c","title":"C"}]})", true},
        {"older", v5, R"({"version":3,"rules":[{"id":"c","title":"C"}]})", false},
        {"empty rules", v5, R"({"rules":[]})", false},
        {"rules that are no objects", v5, R"({"version":6,"rules":[1,"r",null,[]]})", false},
        {"rules without id or title", v5, R"({"version":6,"rules":[{"id":"x"},{"title":"t"}]})", false},
        {"negative version", v5, R"({"version":-5,"rules":[{"id":"c","title":"C"}]})", false},
        {"version as text", v5, R"({"version":"6","rules":[{"id":"c","title":"C"}]})", false},
        {"rules no array", v5, R"({"version":6,"rules":{}})", false},
        {"not JSON", v5, "<html>", false},
        {"cut short", v5, R"({"version":6,"rules":[{"id":"c","title":"C"}])", false},
        {"nothing downloaded", v5, "", false},
        // An unusable cache counts as the built-in rules, as it does at start-up.
        {"older than an unusable cache", R"({"version":9,"rules":[]})", R"({"version":3,"rules":[{"id":"c","title":"C"}]})",
         true},
        {"no cache", "", R"({"version":1,"rules":[{"id":"c","title":"C"}]})", true},
        {"no cache, negative version", "", R"({"version":-5,"rules":[{"id":"c","title":"C"}]})", false},
        {"no cache, empty rules", "", R"({"rules":[]})", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(background_download_acceptable(c.cached, c.body), c.stored) << c.what;
}

// The argument is the state before the switch is toggled, so true gives the line about disabling.
TEST(NetworkToggleLine, SaysWhatHappens) {
    EXPECT_EQ(network_toggle_line(true),
              u"[Cloud] Network disabled. Signature updates and submissions stop; local features are unaffected.");
    EXPECT_EQ(network_toggle_line(false),
              u"[Cloud] Network enabled. Signature updates and submissions resume; local features are unaffected.");
}

TEST(SubmissionBody, ExactForm) {
    // Four kinds of frame: complete, without symbol, without module, and with a non-ASCII module
    // name.
    std::vector<StackFrame> frames = {frame(u"M1", u"F1"), frame(u"M2", u""), frame(u"", u"lost"), frame(u"m\u00e9", u"f")};
    // The whole text is compared, so key order and the lack of spaces count too. M2 has no "func"
    // key instead of an empty one, the frame without a module is dropped although it has a symbol,
    // and the accented letter goes out as raw UTF-8.
    EXPECT_EQ(submission_body(u"V", frames, kCategoryFont),
              "{\"cdr_version\":\"V\",\"tool_version\":\"" TOVRIN_VERSION_TEXT "\",\"category\":2,\"frames\":[{\"module\":\"M1\","
              "\"func\":\"F1\"},{\"module\":\"M2\"},{\"module\":\"m\xC3\xA9\",\"func\":\"f\"}]}");
    // Image paths and addresses never leave the machine.
    EXPECT_EQ(submission_body(u"V", frames, kCategoryFont).find("secret"), std::string::npos);
    EXPECT_EQ(submission_body(u"24.0", {}, kNoCategory),
              "{\"cdr_version\":\"24.0\",\"tool_version\":\"" TOVRIN_VERSION_TEXT "\",\"category\":-1,\"frames\":[]}");
    // When no frame has a module, the array is empty but the body is still built.
    EXPECT_EQ(submission_body(u"", {frame(u"", u"a"), frame(u"", u"")}, kCategoryUnclassified),
              "{\"cdr_version\":\"\",\"tool_version\":\"" TOVRIN_VERSION_TEXT "\",\"category\":7,\"frames\":[]}");
}

TEST(SubmissionBody, EscapesAndStaysValidJson) {
    std::u16string nasty = u"op\"er\\ator<>\n\t\x01\x1f\u00e9/";
    std::string body = submission_body(u"V\"1", {frame(u"mod\"x", nasty)}, kCategoryPlugin);
    EXPECT_NE(body.find("\"func\":\"op\\\"er\\\\ator<>\\n\\t\\u0001\\u001f\xC3\xA9/\""), std::string::npos) << body;
    // Reading the body back shows that the escapes restore the original text, not just that they
    // look right.
    JsonValue root = parse_json(body);
    ASSERT_EQ(root.kind, kJsonObject);
    EXPECT_EQ(json_member(root, "cdr_version").text, "V\"1");
    const JsonValue& frames = json_member(root, "frames");
    ASSERT_EQ(frames.items.size(), 1u);
    EXPECT_EQ(utf8_to_wide(json_member(frames.items[0], "func").text), nasty);
    EXPECT_EQ(json_member(frames.items[0], "module").text, "mod\"x");
    EXPECT_EQ(json_member(root, "category").number, 0);
}

// An empty reply means the service was not reached, and the count is left out; otherwise the
// message carries the count passed in, here 3.
TEST(SubmitReplyMessage, CountsEveryCapturedFrame) {
    EXPECT_EQ(submit_reply_message("", 3), u"Submit failed (network unreachable), try again later");
    EXPECT_EQ(submit_reply_message("ok", 3), u"Anonymously submitted 3 frame signatures, thanks!");
}

}  // namespace
