/*
 * Turns downloaded bytes and captured frames into decisions, report texts and JSON, leaving
 * requests and file writes to the caller. A foreground download is merged into the caller's
 * database, and the resulting message later yields the status text and the line tone. The
 * background check runs the same merge on a throwaway database and keeps only the verdict.
 */
#include "cloud/cloud_update.h"

#include "common/text.h"
#include "common/utf8.h"

UpdateOutcome apply_signature_download(SignatureDb& db, std::string_view body) {
    if (body.empty()) return {kUpdateUnreachable, false};
    // The merge comes before the message is built, because the version and rule count reported are
    // those db holds afterwards.
    if (!merge_signatures(db, body)) return {kUpdateInvalid, false};
    return {u"Signatures updated to v" + u16_decimal(db.version) + u" (" + u16_decimal(int64_t(db.rules.size())) +
                u" rules)",
            true};
}

std::u16string update_status_text(std::u16string_view message) {
    // "Signatures updated to v7 (42 rules)" gives "(42 rules)"; kUpdateUnreachable has no
    // parenthesis and is returned whole.
    size_t at = message.find(u'(');
    return std::u16string(at == std::u16string_view::npos ? message : message.substr(at));
}

LineTone update_line_tone(std::u16string_view message) {
    // Compares the entire text, so the message must come without its "[Cloud] " prefix.
    return message == kUpdateUnreachable || message == kUpdateInvalid ? LineTone::Error : LineTone::Normal;
}

bool background_download_acceptable(std::string_view cached, std::string_view body) {
    SignatureDb scratch;
    scratch.rules = builtin_rules();
    merge_signatures(scratch, cached);   // an unusable cache leaves the built-in rules, as at start-up
    return apply_signature_download(scratch, body).write_cache;
}

std::u16string network_toggle_line(bool was_on) {
    return was_on ? u"[Cloud] Network disabled. Signature updates and submissions stop; local features are unaffected."
                  : u"[Cloud] Network enabled. Signature updates and submissions resume; local features are unaffected.";
}

std::string json_quote(std::string_view utf8) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (char ch : utf8) {
        // Plain char may be signed: without the cast, UTF-8 bytes from 0x80 up could compare as
        // below 0x20 and be escaped.
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
    return out;
}

std::string submission_body(std::u16string_view cdr_version, const std::vector<StackFrame>& frames,
                            HangCategory category) {
    std::string body = "{\"cdr_version\":" + json_quote(wide_to_utf8(cdr_version)) + ",\"tool_version\":" +
                       json_quote(kToolVersion) + ",\"category\":" + std::to_string(int32_t(category)) + ",\"frames\":[";
    bool first = true;
    for (const StackFrame& f : frames) {
        if (f.module_name.empty()) continue;
        // The flag, not the frame's index, places commas, since a skipped first frame would
        // otherwise leave a leading one.
        if (!first) body += ',';
        first = false;
        body += "{\"module\":" + json_quote(wide_to_utf8(f.module_name));
        if (!f.symbol.empty()) body += ",\"func\":" + json_quote(wide_to_utf8(f.symbol));
        body += '}';
    }
    body += "]}";
    return body;
}

std::u16string submit_reply_message(std::string_view reply, size_t frame_count) {
    // http_request returns an empty string for failures and for any status but 200; other replies
    // count as success, unparsed.
    if (reply.empty()) return kSubmitFailed;
    return u"Anonymously submitted " + u16_decimal(int64_t(frame_count)) + u" frame signatures, thanks!";
}
