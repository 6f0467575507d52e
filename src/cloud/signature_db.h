// The live set of hang signatures: built-in rules plus downloaded documents merged by rule id.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diagnosis/rules.h"

struct SignatureDb {
    std::vector<DiagnosisRule> rules;   // insertion order; matching walks this order
    int32_t version = 0;                // newest merged document's version; 0 while none had one
};

// The process-wide database; touched only on the user-interface thread.
SignatureDb& signature_db();

// One line about the database for the Cloud page, set at start-up and by every foreground
// update; empty until then.
std::u16string& signature_status_text();

struct SignatureLoadResult {
    std::u16string message;
    int32_t rule_count = 0;
    int32_t version = 0;   // 0 when the built-in rules are used
};

// Cache files and downloads above this size are refused.
constexpr size_t kMaxSignatureBytes = 2097152;

// Merges a signature document (UTF-8 JSON) by rule id. True when at least one rule was merged;
// false leaves db unchanged: also for a document older than db, and for one whose "version" is
// there but is no number from 0 to 2147483647 (without "version" a document has none).
bool merge_signatures(SignatureDb& db, std::string_view text);

// The start-up load on the bytes of the cache file (empty: no usable file).
SignatureLoadResult load_signature_bytes(SignatureDb& db, std::string_view bytes);

// "[Signatures] <message> (<N> rules)"
std::u16string signature_load_line(const SignatureLoadResult& result);

// The status text at start-up: from the first full-width "（" on, or the whole message.
std::u16string startup_signature_status(std::u16string_view message);

// The hot-reload line after a background update; empty when nothing with a version was merged.
std::u16string hot_update_line(const SignatureLoadResult& result);
