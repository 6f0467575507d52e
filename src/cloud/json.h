// A small JSON reader for signature documents and service replies. Strings stay UTF-8 bytes;
// common/utf8.h converts them.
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
