/*
 * Fixes how the JSON reader and the two text converters treat good and malformed input. parse_json
 * reports a refused document as a Null value, so "null" in the table stands for the literal and
 * for a failure alike. The show function turns a parsed tree into one line of text that the table
 * can compare. Strings keep their raw bytes through parsing, and malformed UTF-8 is replaced only
 * when utf8_to_wide converts it.
 */
#include <gtest/gtest.h>

#include "cloud/json.h"
#include "common/utf8.h"

namespace {

using namespace std::string_literals;

// A compact rendering of a tree, so that one table can say what every document reads as.
std::string show(const JsonValue& v) {
    switch (v.kind) {
        case kJsonNull: return "null";
        case kJsonBool: return v.boolean ? "true" : "false";
        case kJsonNumber: {
            char buf[64];
            // 17 significant digits are enough to tell any two doubles apart; the format also
            // keeps the sign of -0 and prints an overflowed number as "inf".
            std::snprintf(buf, sizeof buf, "%.17g", v.number);
            return buf;
        }
        case kJsonString: {
            // The prefix keeps a string apart from other kinds: the text null shows as "s:null".
            std::string out = "s:";
            // The unsigned type makes 0xC3 compare as above 0x7F and print as <C3>; as a negative
            // char it would print wrongly.
            for (unsigned char c : v.text) {
                char buf[8];
                if (c >= 0x20 && c < 0x7F) {
                    out += char(c);
                } else {
                    std::snprintf(buf, sizeof buf, "<%02X>", c);
                    out += buf;
                }
            }
            return out;
        }
        case kJsonArray: {
            std::string out = "[";
            for (size_t i = 0; i < v.items.size(); ++i) out += (i ? "," : "") + show(v.items[i]);
            return out + "]";
        }
        case kJsonObject: {
            std::string out = "{";
            bool first = true;
            // Members come in key order, not document order: b, a, ab shows as a, ab, b.
            for (const auto& [k, m] : v.members) {
                out += (first ? "" : ",") + k + "=" + show(m);
                first = false;
            }
            return out + "}";
        }
    }
    // Reached only by a kind outside the cases above.
    return "?";
}

struct Case {
    std::string text;
    // The text show gives for the parsed document.
    std::string expected;
};

TEST(ParseJson, DocumentsReadAsExpected) {
    const Case cases[] = {
        // Empty, whitespace only and broken literals.
        {"", "null"},
        {" \t\r\n", "null"},
        {"nul", "null"},
        {"null", "null"},
        {"truex", "null"},
        {"[nullx]", "null"},
        {"[true,false,null]", "[true,false,null]"},
        {"tru", "null"},
        // Objects and arrays, trailing commas, repeated keys, trailing text.
        {"  {}  ", "{}"},
        {"[ ]", "[]"},
        {"{\"a\":1,}", "null"},
        {"[1,]", "null"},
        {"[,1]", "null"},
        {"{\"a\":1,\"a\":2}", "{a=2}"},
        {"{\"b\":1,\"a\":2,\"ab\":3}", "{a=2,ab=3,b=1}"},
        {"{\"a\":1} x", "null"},
        {"{\"a\" 1}", "null"},
        {"{a:1}", "null"},
        {"{\"a\":1", "null"},
        {"[1 2]", "null"},
        {"[1", "null"},
        {"{\"a\":{\"b\":[1,{}]}}", "{a={b=[1,{}]}}"},
        // Numbers: forgiving.
        {"42", "42"},
        {"+7", "7"},
        {"-", "0"},
        {".5", "0.5"},
        {"01", "1"},
        {"1.2.3", "1.2"},
        {"1e3", "1000"},
        {"-2.5E-1", "-0.25"},
        {"[1e3,-0]", "[1000,-0]"},
        {"0x10", "null"},
        {"-inf", "null"},
        {"1e999", "inf"},
        {"~", "null"},
        {"\x80", "null"},
        // Strings: escapes strict, raw bytes kept.
        {"\"\\u00e9\"", "s:<C3><A9>"},
        {"\"\\ud83d\\ude00\"", "s:<ED><A0><BD><ED><B8><80>"},
        {"\"\\u0041\\u07FF\\u0000\"", "s:A<DF><BF><00>"},
        {"\"a\\qb\"", "null"},
        {"\"a\tb\nc\"", "s:a<09>b<0A>c"},
        {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "s:\"\\/<08><0C><0A><0D><09>"},
        {"\"\\u12\"", "null"},
        {"\"\\u12g4\"", "null"},
        {"\"abc", "null"},
        {"\"abc\\", "null"},
        {"\"\xff\xfe\"", "s:<FF><FE>"},
    };
    for (const Case& c : cases) EXPECT_EQ(show(parse_json(c.text)), c.expected) << "text: " << c.text;
}

TEST(ParseJson, NestingIsBoundedAt256) {
    // Gives depth opening characters followed by as many closing ones: depth 2 is "[[]]".
    auto nested = [](int depth, char open, char close) {
        return std::string(size_t(depth), open) + std::string(size_t(depth), close);
    };
    EXPECT_EQ(parse_json(nested(256, '[', ']')).kind, kJsonArray);
    // One level too many refuses the whole document, not just the innermost part.
    EXPECT_EQ(parse_json(nested(257, '[', ']')).kind, kJsonNull);
    std::string objects;
    // The 1 in the middle is a plain value and adds no level, so this is exactly 256 deep.
    for (int i = 0; i < 256; ++i) objects += "{\"k\":";
    objects += "1" + std::string(256, '}');
    EXPECT_EQ(parse_json(objects).kind, kJsonObject);
    // Siblings do not add up: depth is nesting, not count.
    std::string wide = "[" + nested(255, '[', ']');
    for (int i = 0; i < 10; ++i) wide += "," + nested(255, '[', ']');
    EXPECT_EQ(parse_json(wide + "]").kind, kJsonArray);
    // A hostile document far deeper than the bound does not crash.
    EXPECT_EQ(parse_json(std::string(1000000, '[')).kind, kJsonNull);
}

TEST(ParseJson, StringsKeepEveryByte) {
    JsonValue v = parse_json("\"a\\u0000b\"");
    ASSERT_EQ(v.kind, kJsonString);
    // The s suffix keeps the length of 3; a plain literal would end at the zero byte.
    EXPECT_EQ(v.text, "a\0b"s);
}

TEST(JsonMember, LooksUpObjectsOnly) {
    JsonValue doc = parse_json("{\"a\":{\"b\":1},\"s\":\"x\",\"l\":[1]}");
    EXPECT_EQ(json_member(doc, "a").kind, kJsonObject);
    EXPECT_EQ(json_member(json_member(doc, "a"), "b").number, 1);
    EXPECT_EQ(json_member(doc, "missing").kind, kJsonNull);
    // A lookup in a string or an array gives Null, even for "0", which is not taken as an index.
    // Chained lookups therefore need no check in between.
    EXPECT_EQ(json_member(json_member(doc, "s"), "x").kind, kJsonNull);
    EXPECT_EQ(json_member(json_member(doc, "l"), "0").kind, kJsonNull);
    // Every miss is the same shared Null.
    EXPECT_EQ(&json_member(doc, "missing"), &json_member(JsonValue{}, "x"));
}

TEST(JsonValueCopy, CopiesTheSubtree) {
    JsonValue a = parse_json("{\"x\":[1,2]}");
    JsonValue b = a;
    // If the copy shared its members with the original, b would now show as "{}".
    a.members.clear();
    EXPECT_EQ(show(b), "{x=[1,2]}");
}

TEST(Utf8ToWide, ConvertsAndReplacesMalformedInput) {
    struct U {
        std::string in;
        std::u16string out;
    };
    // The number of replacement characters follows a pattern. A sequence that stops early gives
    // one: E2 82, F0 9F before an A, and also F4 A0 A0. One with all its bytes but a forbidden
    // second byte gives one fewer than its bytes: E0 80 80 gives two, F4 90 80 80 three. Bytes
    // that cannot start a sequence are replaced singly, so C0 80 gives two.
    const U cases[] = {
        {"", u""},
        {"\xC3\xA9", u"\u00e9"},
        {"a\0b"s, u"a\0b"s},
        {"\xE2\x82\xAC", u"\u20ac"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\xEF\xBF\xBF", u"\uffff"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"\x80", u"\ufffd"},
        {"\xC0\x80", u"\ufffd\ufffd"},
        {"\xC3", u"\ufffd"},
        {"\xC3" "A", u"\ufffdA"},
        {"\xE2\x82", u"\ufffd"},
        {"\xE2\x82" "A", u"\ufffdA"},
        {"\xE0\x80\x80", u"\ufffd\ufffd"},
        {"\xED\xA0\xBD", u"\ufffd\ufffd"},
        {"\xF4\x90\x80\x80", u"\ufffd\ufffd\ufffd"},
        {"\xE2" "A", u"\ufffdA"},
        {"\xF0\x9F" "A", u"\ufffdA"},
        {"\xF5\x80", u"\ufffd\ufffd"},
        {"\xFF", u"\ufffd"},
        {"\xF0\x9F\x98", u"\ufffd"},
        {"\xF4\xA0\xA0", u"\ufffd"},
        {"\xF4\xA0\xA0\xA0", u"\ufffd\ufffd\ufffd"},
    };
    for (const U& c : cases) EXPECT_EQ(utf8_to_wide(c.in), c.out) << "input length " << c.in.size();
}

TEST(WideToUtf8, ConvertsAndReplacesUnpairedSurrogates) {
    EXPECT_EQ(wide_to_utf8(u""), "");
    EXPECT_EQ(wide_to_utf8(u"A\u00e9\u20ac"), "A\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(wide_to_utf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    // EF BF BD is U+FFFD in UTF-8, one for each unpaired half.
    EXPECT_EQ(wide_to_utf8(u"\xD83D"), "\xEF\xBF\xBD");
    EXPECT_EQ(wide_to_utf8(u"\xDE00x"), "\xEF\xBF\xBDx");
    // Both halves are present but in the wrong order, so they form no pair and are replaced
    // separately.
    EXPECT_EQ(wide_to_utf8(u"\xDE00\xD83D"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(wide_to_utf8(u"a\0b"s), "a\0b"s);
    // Round trip of every BMP scalar value.
    std::u16string all;
    // The counter is char32_t because a 16-bit one would wrap to 0 after FFFF and never end the
    // loop. Surrogates are left out since they turn into U+FFFD and could not survive the round
    // trip.
    for (char32_t c = 1; c < 0x10000; ++c)
        if (c < 0xD800 || c > 0xDFFF) all += char16_t(c);
    EXPECT_EQ(utf8_to_wide(wide_to_utf8(all)), all);
}

}  // namespace
