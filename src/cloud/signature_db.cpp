/*
 * Merges downloaded or cached signature documents into the rule list and words the outcome for the
 * user. load_signature_bytes passes the text to merge_signatures, which checks the whole
 * document's shape and version before it touches a rule. The SignatureLoadResult it fills is then
 * what the line functions format. The database and the status text are function-local statics
 * without a lock of their own.
 */
#include "cloud/signature_db.h"

#include <cmath>
#include <optional>
#include <unordered_map>

#include "cloud/json.h"
#include "common/text.h"
#include "common/utf8.h"

SignatureDb& signature_db() {
    static SignatureDb db;
    return db;
}

std::u16string& signature_status_text() {
    static std::u16string text;
    return text;
}

namespace {

// The document's version: 0 when it has none; nothing when "version" is there but is no
// number from 0 to 2147483647 (a fraction is cut off), which makes the document invalid.
std::optional<int32_t> version_of(const JsonValue& root) {
    // Looked up directly because json_member gives Null both for a missing member and for
    // "version": null; the first means 0, the second is invalid.
    if (root.members.find("version") == root.members.end()) return 0;
    const JsonValue& v = json_member(root, "version");
    if (v.kind != kJsonNumber || std::isnan(v.number) || v.number < 0) return std::nullopt;
    const double t = std::trunc(v.number);
    // Tested before the cast, which is undefined for a double outside the int32_t range.
    // 2147483647.9 passes as 2147483647; 1e999 reads as infinity and is refused.
    if (t > 2147483647.0) return std::nullopt;
    return int32_t(t);
}

// A member that is not a string counts as absent.
const std::string* string_member(const JsonValue& object, std::string_view key) {
    // The pointer leads into the parsed tree and is valid only while that tree lives.
    const JsonValue& v = json_member(object, key);
    return v.kind == kJsonString ? &v.text : nullptr;
}

std::u16string wide_member(const JsonValue& object, std::string_view key, std::u16string_view fallback = {}) {
    const std::string* s = string_member(object, key);
    return s ? utf8_to_wide(*s) : std::u16string(fallback);
}

}  // namespace

bool merge_signatures(SignatureDb& db, std::string_view text) {
    JsonValue root = parse_json(text);
    if (root.kind != kJsonObject) return false;
    const JsonValue& rules = json_member(root, "rules");
    if (rules.kind != kJsonArray) return false;
    const std::optional<int32_t> version = version_of(root);
    if (!version) return false;
    const int32_t v = *version;
    // An equal version merges again, and a document without a version merges whatever db.version
    // is.
    if (v >= 1 && v < db.version) return false;
    if (rules.items.empty()) return false;

    // db changes only when a rule is counted, so a refused document leaves it untouched.
    std::vector<DiagnosisRule>& merged = db.rules;
    // Position by id, so that a large document does not merge in quadratic time.
    std::unordered_map<std::string, size_t> index;
    // Positions rather than pointers, because push_back may move the rules.
    for (size_t i = 0; i < merged.size(); ++i) index.emplace(merged[i].id, i);
    int count = 0;
    for (const JsonValue& element : rules.items) {
        if (element.kind != kJsonObject) continue;
        const std::string* id = string_member(element, "id");
        if (!id || id->empty()) continue;
        DiagnosisRule rule;
        rule.id = *id;
        const std::string* category = string_member(element, "category");
        rule.category = category ? category_from_name(*category) : kCategoryUnclassified;
        rule.module = wide_member(element, "module");
        rule.func = wide_member(element, "func");
        rule.title = wide_member(element, "title");
        // The fallback applies only when severity is missing or no string; an empty string stays
        // empty.
        rule.severity = wide_member(element, "severity", u"medium");
        rule.advice = wide_member(element, "advice");
        if (rule.title.empty()) continue;
        // emplace leaves an existing entry alone, so a known id is replaced in place and keeps its
        // turn in the matching order. A new id gets merged.size(), the slot push_back fills next.
        // The key is copied before the rule is moved away. An id repeated within the document ends
        // with its last rule, and count rises each time.
        auto [it, added] = index.emplace(rule.id, merged.size());
        if (added) {
            merged.push_back(std::move(rule));
        } else {
            merged[it->second] = std::move(rule);
        }
        ++count;
    }
    if (count == 0) return false;
    // A document without a version leaves the known one standing.
    if (v > 0) db.version = v;
    return true;
}

SignatureLoadResult load_signature_bytes(SignatureDb& db, std::string_view bytes) {
    SignatureLoadResult r;
    if (!bytes.empty() && merge_signatures(db, bytes)) {
        r.message = u"Loaded locally cached signature database";
        r.version = db.version;
    } else {
        // version stays 0 here even if db has one from an earlier merge, which keeps
        // hot_update_line silent.
        r.message = u"Using built-in base signature database";
    }
    // Counts all rules in db, not just those merged now.
    r.rule_count = int32_t(db.rules.size());
    return r;
}

std::u16string signature_load_line(const SignatureLoadResult& result) {
    return u"[Signatures] " + result.message + u" (" + u16_decimal(result.rule_count) + u" rules)";
}

std::u16string startup_signature_status(std::u16string_view message) {
    size_t at = message.find(u'\uFF08');
    return std::u16string(at == std::u16string_view::npos ? message : message.substr(at));
}

// Version 7 with 120 rules gives "[Cloud] Signatures hot-updated to v7 in background (120 rules)."
std::u16string hot_update_line(const SignatureLoadResult& result) {
    if (result.version <= 0) return {};
    return u"[Cloud] Signatures hot-updated to v" + u16_decimal(result.version) + u" in background (" +
           u16_decimal(result.rule_count) + u" rules).";
}
