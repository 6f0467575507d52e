#include "cloud/cloud_win32.h"

#include <process.h>

#include <memory>

#include "cloud/http_client_win32.h"
#include "cloud/network_switch_win32.h"
#include "cloud/signature_cache_win32.h"
#include "common/ask_win32.h"
#include "common/ui_thread_win32.h"
#include "common/win32_handles.h"
#include "common/win32_text.h"
#include "diagnosis/last_capture.h"
#include "report/action_progress.h"
#include "report/report_log.h"

namespace {

bool ask_with_message_box(const wchar_t* title, const wchar_t* text) {
    return ask_yes_no(from_wide(text), from_wide(title), MB_ICONQUESTION);
}

SubmitQuestion g_question = ask_with_message_box;

}  // namespace

std::u16string update_signatures(SignatureDb& db) {
    if (!network_enabled()) return kUpdateNetworkDisabled;
    std::string body = http_request(u"GET", kSignaturesPath, {});
    UpdateOutcome outcome = apply_signature_download(db, body);
    if (outcome.write_cache) {
        const std::lock_guard lock(signature_cache_lock());
        write_cache_file(signature_cache_path(), body);   // a failed write is not reported
    }
    return outcome.message;
}

void update_signatures_action() {
    append_report_line(u"[Cloud] Updating signatures...");
    report_progress({ProgressKind::ContactingService});
    // The download merges into a copy that then replaces the live database on the thread that
    // owns it; nothing else changes the database while an action runs.
    SignatureDb db;
    run_on_ui_thread([&] { db = signature_db(); });
    const std::u16string message = update_signatures(db);
    append_report_line(u"[Cloud] " + message, update_line_tone(message));
    run_on_ui_thread([&] {
        signature_db() = std::move(db);
        signature_status_text() = update_status_text(message);
    });
}

bool background_update() {
    if (!network_enabled()) return false;
    std::string body = http_request(u"GET", kSignaturesPath, {});
    if (body.empty()) return false;
    // The worker never reads the live database: it judges the download against the cache.
    const std::lock_guard lock(signature_cache_lock());
    const std::u16string path = signature_cache_path();
    return background_download_acceptable(read_file_bytes(path), body) && write_cache_file(path, body);
}

unsigned __stdcall background_update_thread(void* window_holder) {
    const HWND window = *std::unique_ptr<HWND>(static_cast<HWND*>(window_holder));
    if (background_update()) PostMessageW(window, WM_APP_SIGNATURES_UPDATED, 0, 0);
    return 0;
}

bool start_background_update(HWND window) {
    if (!network_enabled()) return false;
    auto holder = std::make_unique<HWND>(window);
    // Detached at once: the handle closes here and nobody waits for the thread.
    const Handle thread(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, background_update_thread, holder.get(), 0, nullptr)));
    // Nothing else depends on the worker: without it the run simply has no background update.
    if (!thread) return false;
    holder.release();   // the thread owns it now
    return true;
}

std::u16string submit_capture(const std::u16string& cdr_version, const std::vector<StackFrame>& frames,
                              HangCategory category) {
    if (!network_enabled()) return kSubmitNetworkDisabled;
    std::string reply = http_request(u"POST", kSubmitPath, submission_body(cdr_version, frames, category));
    return submit_reply_message(reply, frames.size());
}

void submit_capture_action(const std::u16string& cdr_version, const std::vector<StackFrame>& frames,
                           HangCategory category) {
    if (frames.empty()) {
        append_report_line(kSubmitNoCapture);
        return;
    }
    if (!g_question(to_wide(kSubmitQuestionTitle).c_str(), to_wide(kSubmitQuestionText).c_str())) return;
    const std::u16string message = submit_capture(cdr_version, frames, category);
    append_report_line(u"[Submit] " + message, message == kSubmitFailed ? LineTone::Error : LineTone::Normal);
}

void submit_action() {
    submit_capture_action(last_capture_version(), last_capture_frames(), last_capture_category());
}

void toggle_network(HWND window) {
    bool was_on = network_enabled();
    set_network_enabled(!was_on);
    append_report_line(network_toggle_line(was_on));
    InvalidateRect(window, nullptr, FALSE);
}

void set_submit_question(SubmitQuestion question) { g_question = question ? question : ask_with_message_box; }
