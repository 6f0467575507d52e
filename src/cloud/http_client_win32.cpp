#include "cloud/http_client_win32.h"

#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <memory>
#include <vector>

#include "cloud/cloud_update.h"
#include "cloud/request_deadline.h"
#include "cloud/signature_db.h"
#include "common/settings.h"
#include "common/win32_handles.h"
#include "common/win32_text.h"

namespace {

std::atomic<uint32_t> g_deadline_ms{kRequestDeadlineMs};

// The request runs in WinHTTP's asynchronous mode: every call returns at once and its
// completion arrives at on_status, on a thread of WinHTTP's. The calling thread waits for each
// completion with what is left of the deadline, so no peer can hold it longer; synchronous
// calls cannot be given up, not even by closing their handle from another thread.
struct RequestState {
    Handle step_done{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    Handle closed{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    // Written by the callback before it sets step_done; read after the wait.
    DWORD completed = 0;   // the status of the step that completed
    DWORD count = 0;       // bytes available or read
    // WinHTTP reads the body and fills the buffer while a step runs: both live here, as long
    // as the request handle does.
    std::string body;
    std::vector<char> buffer;
};

void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD info_length) {
    auto* state = reinterpret_cast<RequestState*>(context);
    if (!state) return;   // the session and the connection carry no state
    switch (status) {
        case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
            SetEvent(state->closed.get());
            return;
        case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
            state->count = info ? *static_cast<const DWORD*>(info) : 0;
            break;
        case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
            state->count = info_length;
            break;
        case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
            break;
        default:
            return;
    }
    state->completed = status;
    SetEvent(state->step_done.get());
}

// One step: the call has been made; waits for its completion within the deadline.
bool completes(RequestState& state, RequestDeadline deadline, DWORD expected) {
    const uint32_t left = remaining_ms(deadline, GetTickCount64());
    return left > 0 && WaitForSingleObject(state.step_done.get(), left) == WAIT_OBJECT_0 && state.completed == expected;
}

// Sends the request and reads a 200 answer's body, to its end or to the last chunk that fits
// in 2 MiB. Empty for any failure, and when the deadline comes first.
std::string run_request(HINTERNET request, RequestState& state, RequestDeadline deadline) {
    const bool with_body = !state.body.empty();
    const wchar_t* headers = with_body ? L"Content-Type: application/json\r\n" : WINHTTP_NO_ADDITIONAL_HEADERS;
    const DWORD size = DWORD(state.body.size());
    if (!WinHttpSendRequest(request, headers, with_body ? DWORD(-1) : 0,
                            with_body ? state.body.data() : WINHTTP_NO_REQUEST_DATA, size, size,
                            reinterpret_cast<DWORD_PTR>(&state)) ||
        !completes(state, deadline, WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE))
        return {};
    if (!WinHttpReceiveResponse(request, nullptr) ||
        !completes(state, deadline, WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE))
        return {};
    DWORD status = 0, status_size = sizeof(status);
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                             &status, &status_size, WINHTTP_NO_HEADER_INDEX) ||
        status != 200)
        return {};
    std::string result;
    for (;;) {
        if (!WinHttpQueryDataAvailable(request, nullptr) ||
            !completes(state, deadline, WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE))
            return {};
        const DWORD available = state.count;
        if (available == 0) return result;   // the end of the body
        if (uint64_t(result.size()) + available > kMaxSignatureBytes) return result;
        state.buffer.assign(available, 0);
        if (!WinHttpReadData(request, state.buffer.data(), available, nullptr) ||
            !completes(state, deadline, WINHTTP_CALLBACK_STATUS_READ_COMPLETE))
            return {};
        const DWORD read = state.count < available ? state.count : available;
        if (read == 0) return result;
        result.append(state.buffer.data(), read);
    }
}

// Closes the request and frees its state once WinHTTP confirms it will not touch it again.
// Should the confirmation not come by the deadline (a peer that never answered can hold it
// back), the state is left alive rather than freed under a callback that may still run.
void close_request(InternetHandle& request, std::unique_ptr<RequestState> state, RequestDeadline deadline) {
    request.reset();
    if (WaitForSingleObject(state->closed.get(), remaining_ms(deadline, GetTickCount64())) != WAIT_OBJECT_0)
        state.release();
}

}  // namespace

void set_request_deadline_ms(uint32_t ms) { g_deadline_ms = ms ? ms : kRequestDeadlineMs; }

std::string http_request(const std::u16string& method, const std::u16string& path, const std::string& body) {
    const uint32_t budget = g_deadline_ms;
    const uint64_t start = GetTickCount64();
    const RequestDeadline deadline = deadline_after(start, budget);
    const RequestDeadline steps_deadline = deadline_after(start, steps_budget_ms(budget));
    const InternetHandle session(WinHttpOpen(to_wide(kUserAgent).c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                             WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
    if (!session) return {};
    // Child handles take the callback from the session.
    if (WinHttpSetStatusCallback(session.get(), on_status,
                                 WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
                                 0) == WINHTTP_INVALID_STATUS_CALLBACK)
        return {};
    // WinHTTP's own time-outs stay within the deadline; the deadline is what bounds the request.
    const int phase = int(steps_budget_ms(budget));
    WinHttpSetTimeouts(session.get(), phase, phase, phase, phase);
    const AppSettings& settings = app_settings();
    const InternetHandle connection(
        WinHttpConnect(session.get(), to_wide(settings.service_host).c_str(), settings.service_port, 0));
    if (!connection) return {};
    auto state = std::make_unique<RequestState>();
    if (!state->step_done || !state->closed) return {};
    state->body = body;
    // Standard certificate validation: no security flags are ever relaxed.
    InternetHandle request(WinHttpOpenRequest(connection.get(), to_wide(method).c_str(), to_wide(path).c_str(), nullptr,
                                              WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
    if (!request) return {};
    // The state rides with the request handle from here on, its closing included.
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(state.get());
    if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof(context))) {
        // Without the context the closing is never reported to this state: nothing waits for it.
        request.reset();
        return {};
    }
    std::string result = run_request(request.get(), *state, steps_deadline);
    close_request(request, std::move(state), deadline);
    return result;
}
