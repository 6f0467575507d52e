/*
 * Parses JSON text by recursive descent into a tree of JsonValue. parse_json lays one Reader over
 * the text; its cursor only moves forward, and value() picks a reader by the first byte, with
 * arrays and objects calling value() again for what they hold. An error sets a flag that all
 * levels share, each level returns once it sees it, and parse_json then drops the half-built tree.
 * json_member looks up members in a finished tree.
 */
#include "cloud/json.h"

#include <cstdlib>

#include "common/utf8.h"

namespace {

// pos and end point into the caller's text, which need not end in a zero byte, so each read of
// *pos needs a check against end first. Once set, error is not cleared.
struct Reader {
    const char* pos;
    const char* end;
    bool error = false;
    int depth = 0;

    bool at_end() const { return pos >= end; }
    unsigned char peek() const { return static_cast<unsigned char>(*pos); }

    void skip_whitespace() {
        while (pos < end && (*pos == ' ' || *pos == '\t' || *pos == '\n' || *pos == '\r')) ++pos;
    }

    // The length is compared first so that the view cannot reach past end. What follows the word
    // is left to the caller: in "nullx" the word passes and the x is refused there.
    bool literal(std::string_view word) {
        if (size_t(end - pos) < word.size() || std::string_view(pos, word.size()) != word) {
            error = true;
            return false;
        }
        pos += word.size();
        return true;
    }

    JsonValue value();
    void number(JsonValue& out);
    bool string(std::string& out);
    void array(JsonValue& out);
    void object(JsonValue& out);
};

bool is_number_byte(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

JsonValue Reader::value() {
    JsonValue v;
    skip_whitespace();
    if (at_end()) {
        error = true;
        return v;
    }
    unsigned char b = peek();
    // No number starts outside this range, so number() takes no byte here and sets error. Digits
    // and signs lie inside the range and reach it through the last branch.
    if (b < '"' || b > '{') {
        number(v);
    } else if (b == '"') {
        v.kind = kJsonString;
        string(v.text);
    } else if (b == '[') {
        array(v);
    } else if (b == '{') {
        object(v);
    } else if (b == 't') {
        if (literal("true")) {
            v.kind = kJsonBool;
            v.boolean = true;
        }
    } else if (b == 'f') {
        if (literal("false")) v.kind = kJsonBool;
    } else if (b == 'n') {
        // v stays as constructed, so a literal null differs from a failed value only by the error
        // flag.
        literal("null");
    } else {
        number(v);
    }
    return v;
}

void Reader::number(JsonValue& out) {
    skip_whitespace();
    const char* start = pos;
    if (pos < end && (*pos == '+' || *pos == '-')) ++pos;
    while (pos < end && is_number_byte(*pos)) ++pos;
    // Nothing was taken, for example at the ']' after a trailing comma: [1,] is refused here.
    if (pos == start) {
        error = true;
        return;
    }
    // strtod needs a terminated copy; what it could read past the run (hex, inf, nan) would
    // be refused by the enclosing reader anyway.
    std::string run(start, pos);
    out.kind = kJsonNumber;
    out.number = std::strtod(run.c_str(), nullptr);
}

bool Reader::string(std::string& out) {
    skip_whitespace();
    if (at_end() || *pos != '"') {
        error = true;
        return false;
    }
    ++pos;
    while (pos < end) {
        char c = *pos++;
        if (c == '"') return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        // The text ends in a lone backslash; leaving the loop reports it like a missing closing
        // quote.
        if (pos >= end) break;
        char e = *pos++;
        switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                // All four digits must lie within the text before pos[i] reads them.
                if (end - pos < 4) {
                    error = true;
                    return false;
                }
                unsigned c16 = 0;
                for (int i = 0; i < 4; ++i) {
                    int d = hex_digit(pos[i]);
                    if (d < 0) {
                        error = true;
                        return false;
                    }
                    c16 = c16 * 16 + unsigned(d);
                }
                pos += 4;
                append_utf8(out, c16);   // each half of a surrogate pair on its own
                break;
            }
            default:
                error = true;
                return false;
        }
    }
    error = true;   // no closing quote
    return false;
}

void Reader::array(JsonValue& out) {
    ++pos;   // '['
    // Level 256 still parses and level 257 sets error. Only a proper close counts down again,
    // which is enough because nothing is read on after an error.
    if (++depth > kJsonMaxDepth) {
        error = true;
        return;
    }
    out.kind = kJsonArray;
    skip_whitespace();
    if (pos < end && *pos == ']') {
        ++pos;
        --depth;
        return;
    }
    for (;;) {
        out.items.push_back(value());
        if (error) return;
        skip_whitespace();
        if (at_end()) break;
        char c = *pos++;
        if (c == ',') continue;
        if (c == ']') {
            --depth;
            return;
        }
        break;
    }
    error = true;
}

void Reader::object(JsonValue& out) {
    ++pos;   // '{'
    if (++depth > kJsonMaxDepth) {
        error = true;
        return;
    }
    out.kind = kJsonObject;
    skip_whitespace();
    if (pos < end && *pos == '}') {
        ++pos;
        --depth;
        return;
    }
    for (;;) {
        std::string key;
        // string() has already set error. A trailing comma ends here too, since '}' is no opening
        // quote.
        if (!string(key)) return;
        skip_whitespace();
        if (at_end() || *pos != ':') break;
        ++pos;
        JsonValue v = value();
        // Checked before the insert, so a member whose value failed is not stored.
        if (error) return;
        out.members.insert_or_assign(std::move(key), std::move(v));
        skip_whitespace();
        if (at_end()) break;
        char c = *pos++;
        if (c == ',') continue;
        if (c == '}') {
            --depth;
            return;
        }
        break;
    }
    error = true;
}

}  // namespace

// A failed parse and the text "null" both come back as Null, so callers test for the kind they
// expect.
JsonValue parse_json(std::string_view text) {
    Reader r{text.data(), text.data() + text.size()};
    JsonValue v = r.value();
    if (r.error) return JsonValue{};
    r.skip_whitespace();
    if (!r.at_end()) return JsonValue{};
    return v;
}

// The reference points into value, which must outlive it; only the shared Null lasts as long as
// the program.
const JsonValue& json_member(const JsonValue& value, std::string_view key) {
    static const JsonValue kNull;
    if (value.kind != kJsonObject) return kNull;
    auto it = value.members.find(std::string(key));
    return it == value.members.end() ? kNull : it->second;
}
