#include <windows.h>
#include <winhttp.h>

#include <vector>

#include "app/settings.h"
#include "cloud/cloud_update.h"
#include "cloud/http_client_win32.h"
#include "cloud/signature_db.h"
#include "common/win32_text.h"

std::string http_request(const std::u16string& method, const std::u16string& path, const std::string& body) {
    HINTERNET session = WinHttpOpen(reinterpret_cast<const wchar_t*>(kUserAgent), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                    WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (!session) return {};
    WinHttpSetTimeouts(session, 5000, 5000, 5000, 5000);
    const AppSettings& settings = app_settings();
    HINTERNET connection = WinHttpConnect(session, to_wide(settings.service_host).c_str(), settings.service_port, 0);
    if (!connection) {
        WinHttpCloseHandle(session);
        return {};
    }
    // Standard certificate validation: no security flags are ever relaxed.
    HINTERNET request = WinHttpOpenRequest(connection, to_wide(method).c_str(), to_wide(path).c_str(), nullptr,
                                           WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
    std::string result;
    if (request) {
        BOOL sent;
        if (!body.empty()) {
            sent = WinHttpSendRequest(request, L"Content-Type: application/json\r\n", DWORD(-1),
                                      const_cast<char*>(body.data()), DWORD(body.size()), DWORD(body.size()), 0);
        } else {
            sent = WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0);
        }
        DWORD status = 0, status_size = sizeof(status);
        if (sent && WinHttpReceiveResponse(request, nullptr) &&
            WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size, WINHTTP_NO_HEADER_INDEX) &&
            status == 200) {
            for (;;) {
                DWORD available = 0;
                if (!WinHttpQueryDataAvailable(request, &available) || available == 0) break;
                if (uint64_t(result.size()) + available > kMaxSignatureBytes) break;
                std::vector<char> buffer(available);
                DWORD read = 0;
                if (!WinHttpReadData(request, buffer.data(), available, &read)) break;
                result.append(buffer.data(), read < available ? read : available);
            }
        }
        WinHttpCloseHandle(request);
    }
    WinHttpCloseHandle(connection);
    WinHttpCloseHandle(session);
    return result;
}
