// One HTTPS request to the web service (host and port from app_settings()), bounded by the
// request deadline (request_deadline.h).
#pragma once
#include <cstdint>
#include <string>

// The response body when the server answered 200 before the deadline; empty for any failure,
// another status, an empty body, or a deadline that came first (whatever arrives later is
// dropped with the request). Bodies are cut at the last chunk that fits in 2 MiB. Any thread
// may call it; it blocks the calling thread until the answer or the deadline.
std::string http_request(const std::u16string& method, const std::u16string& path, const std::string& body);

// Tests shorten the deadline; 0 puts kRequestDeadlineMs back.
void set_request_deadline_ms(uint32_t ms);
