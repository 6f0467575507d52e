// One synchronous HTTPS request to the web service (host and port from app_settings()).
#pragma once
#include <string>

// The response body when the server answered 200; empty for any failure, another status or an
// empty body. Bodies are cut at the last chunk that fits in 2 MiB.
std::string http_request(const std::u16string& method, const std::u16string& path, const std::string& body);
