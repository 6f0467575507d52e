// parse_json and merge_signatures on arbitrary bytes (a hostile download or a damaged cache),
// with the invariants the rest of the system relies on, and the UTF-8 conversions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cloud/json.h"
#include "cloud/signature_db.h"
#include "common/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    JsonValue root = parse_json(text);
    (void)json_member(json_member(root, "rules"), "id");

    SignatureDb db;
    db.rules = builtin_rules();
    db.version = 5;
    size_t before = db.rules.size();
    bool merged = merge_signatures(db, text);
    if (!merged && (db.rules.size() != before || db.version != 5)) std::abort();
    if (db.version < 5 || db.rules.size() < before) std::abort();
    for (const DiagnosisRule& r : db.rules)
        if (r.id.empty() || r.title.empty()) std::abort();
    // A second merge of the same document changes nothing but may be refused only as before.
    if (merged) {
        size_t count = db.rules.size();
        if (!merge_signatures(db, text) || db.rules.size() != count) std::abort();
    }

    // Conversions: the UTF-16 result is well-formed, so it survives a round trip unchanged.
    std::u16string wide = utf8_to_wide(text);
    std::string utf8 = wide_to_utf8(wide);
    if (utf8_to_wide(utf8) != wide) std::abort();
    return 0;
}
