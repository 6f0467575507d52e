// A small JSON reader for signature documents and service replies, and the UTF-8 <-> UTF-16
// conversions used for every file and HTTP body.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

enum JsonKind : int32_t {
    kJsonNull = 0,
    kJsonBool = 1,
    kJsonNumber = 2,
    kJsonString = 3,
    kJsonArray = 4,
    kJsonObject = 5,
};

struct JsonValue {
    JsonKind kind = kJsonNull;
    bool boolean = false;
    double number = 0;
    std::string text;                           // UTF-8 bytes, escapes resolved
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;   // bytewise key order; a repeated key keeps the last
};

// Documents nested deeper than this many arrays/objects read as Null, so that a hostile
// download cannot exhaust the stack.
constexpr int kJsonMaxDepth = 256;

// The whole text as one value; any error, or anything but whitespace after the value, gives Null.
JsonValue parse_json(std::string_view text);

// The member's value, or a shared immutable Null when value is no Object or lacks the key.
const JsonValue& json_member(const JsonValue& value, std::string_view key);

// Same results as MultiByteToWideChar / WideCharToMultiByte with CP_UTF8 and no flags:
// malformed input and unpaired surrogates become U+FFFD.
std::u16string utf8_to_wide(std::string_view bytes);
std::string wide_to_utf8(std::u16string_view text);
