// The decisions and texts of the signature update, the network toggle and the submission;
// the Win32 side (cloud_win32.cpp) does the requests and the file writes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/signature_db.h"
#include "common/version.h"
#include "diagnosis/hang_category.h"
#include "diagnosis/stack_frame.h"
#include "report/report_log.h"

inline constexpr char16_t kSignaturesPath[] = u"/api/tovrin/signatures.php";
inline constexpr char16_t kSubmitPath[] = u"/api/tovrin/submit.php";
inline constexpr char16_t kUserAgent[] = u"Tovrin/" TOVRIN_SHORT_VERSION_TEXT;
inline constexpr char kToolVersion[] = TOVRIN_VERSION_TEXT;   // the submission's "tool_version"

inline constexpr char16_t kUpdateNetworkDisabled[] = u"Network disabled (can be enabled in settings)";
inline constexpr char16_t kUpdateUnreachable[] = u"Cloud unreachable, keeping current signatures";
inline constexpr char16_t kUpdateInvalid[] = u"Cloud data format invalid, ignored";

inline constexpr char16_t kSubmitNetworkDisabled[] = u"Network disabled, cannot submit";
inline constexpr char16_t kSubmitFailed[] = u"Submit failed (network unreachable), try again later";
inline constexpr char16_t kSubmitNoCapture[] =
    u"[Submit] No capture data yet. Use 'Capture Now' first; submit when no signature matched.";
inline constexpr char16_t kSubmitQuestionTitle[] = u"Anonymous Submission";
inline constexpr char16_t kSubmitQuestionText[] =
    u"Upload the captured stack features anonymously?\n(Module/function names and CDR version only - no "
    u"file paths, no document content.)\n\nContinue?";

// A foreground download: the message to log, and whether the body goes to the cache file.
struct UpdateOutcome {
    std::u16string message;
    bool write_cache = false;
};

// Steps after the GET: empty body, refused merge, or the success message with the new counts.
UpdateOutcome apply_signature_download(SignatureDb& db, std::string_view body);

// The status text after a foreground update: from the first "(" on, or the whole message.
std::u16string update_status_text(std::u16string_view message);

// The tone of a foreground update's "[Cloud] " line: an unreachable service or a refused
// document is an error.
LineTone update_line_tone(std::u16string_view message);

// Whether the background update may store a download in the cache file. It is judged exactly
// as the foreground update judges one (apply_signature_download), on a scratch database built
// as the next start-up builds it: the built-in rules, then the cache file as it stands. So
// nothing older than the cache, nothing without a usable rule and nothing with an invalid
// version replaces it.
bool background_download_acceptable(std::string_view cached, std::string_view body);

// The report line of the network toggle, from the state before the switch.
std::u16string network_toggle_line(bool was_on);

// The submission body: compact JSON, frames without a module left out, "func" only with a symbol;
// nothing else of a frame (no paths, no addresses) leaves the machine.
std::string submission_body(std::u16string_view cdr_version, const std::vector<StackFrame>& frames,
                            HangCategory category);

// The message after the POST; frame_count counts every captured frame.
std::u16string submit_reply_message(std::string_view reply, size_t frame_count);

// A JSON string literal of UTF-8 bytes, escaped as RFC 8259 requires.
std::string json_quote(std::string_view utf8);
