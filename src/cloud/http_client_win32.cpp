#include "cloud/http_client_win32.h"

#include <windows.h>
#include <winhttp.h>

#include <vector>

#include "cloud/cloud_update.h"
#include "cloud/signature_db.h"
#include "common/settings.h"
#include "common/win32_handles.h"
#include "common/win32_text.h"

namespace {

// The body of a 200 answer, read to its end or to the last chunk that fits in 2 MiB.
std::string read_body(HINTERNET request) {
    std::string result;
    DWORD status = 0, status_size = sizeof(status);
    if (!WinHttpReceiveResponse(request, nullptr) ||
        !WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                             &status, &status_size, WINHTTP_NO_HEADER_INDEX) ||
        status != 200)
        return result;
    for (;;) {
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request, &available) || available == 0) break;
        if (uint64_t(result.size()) + available > kMaxSignatureBytes) break;
        std::vector<char> buffer(available);
        DWORD read = 0;
        if (!WinHttpReadData(request, buffer.data(), available, &read)) break;
        result.append(buffer.data(), read < available ? read : available);
    }
    return result;
}

}  // namespace

std::string http_request(const std::u16string& method, const std::u16string& path, const std::string& body) {
    const InternetHandle session(WinHttpOpen(to_wide(kUserAgent).c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                             WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return {};
    WinHttpSetTimeouts(session.get(), 5000, 5000, 5000, 5000);
    const AppSettings& settings = app_settings();
    const InternetHandle connection(
        WinHttpConnect(session.get(), to_wide(settings.service_host).c_str(), settings.service_port, 0));
    if (!connection) return {};
    // Standard certificate validation: no security flags are ever relaxed.
    const InternetHandle request(WinHttpOpenRequest(connection.get(), to_wide(method).c_str(), to_wide(path).c_str(),
                                                    nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                    WINHTTP_FLAG_SECURE));
    if (!request) return {};
    const bool sent =
        body.empty()
            ? WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)
            : WinHttpSendRequest(request.get(), L"Content-Type: application/json\r\n", DWORD(-1),
                                 const_cast<char*>(body.data()), DWORD(body.size()), DWORD(body.size()), 0);
    return sent ? read_body(request.get()) : std::string();
}
