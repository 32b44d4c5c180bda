#pragma once
// HTTP client over libcurl. Every call carries a connect time-out and either a total
// time-out or a low-speed limit, so no caller can hang without bound.
//
//   HttpRequest req{.method = "POST", .url = url_join(base, "/v1/cleanup")};
//   req.headers.push_back({"content-type", "application/json"});
//   req.body = body;
//   req.timeout_ms = 8000;
//   Result<HttpResponse> r = http_request(req);   // r->status, r->body
//
// A transport failure is an Error whose message is curl's description; an HTTP
// status of 400 or more is still a response: callers decide what it means.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorvik/common/result.h"

namespace zorvik {

// A transfer without a speed floor of its own ends when it moves under 1 byte a second this long.
inline constexpr long kDefaultStallSeconds = 30;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    long connect_timeout_ms = 10000;
    long timeout_ms = 30000;        // whole transfer; 0 = no total limit (then set a low-speed limit)
    long low_speed_bytes = 0;       // abort when slower than this ...
    long low_speed_seconds = 0;     // ... for this many seconds (unset: under 1 byte/s for kDefaultStallSeconds)
    bool follow_redirects = false;  // when on, credentials never travel to another host

    // Streams the request body from here instead of `body`: fills `buf` with at most `cap`
    // bytes and returns how many (0 at the end), or an Error that ends the transfer.
    std::function<Result<std::size_t>(char* buf, std::size_t cap)> body_source;
    std::uint64_t body_source_size = 0;  // the streamed body's length, sent as its content-length

    // Limits per phase, 0 = none of its own: sending the body, then waiting for the status
    // line once the body is out, then reading the reply body.
    long send_timeout_ms = 0;
    long head_timeout_ms = 0;
    long body_timeout_ms = 0;
    // Reply bytes kept at most; 0 = no cap. A longer reply stops being read and comes back
    // with its status, an empty body and `body_over_cap` set.
    std::uint64_t max_body_bytes = 0;
};

struct HttpResponse {
    long status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
    std::string body;
    bool body_over_cap = false;

    // First header of that (lower-case) name, or "".
    std::string header(std::string_view name) const;
};

// Receives the body in pieces; return false to abort the transfer.
using HttpSink = std::function<bool(std::string_view chunk)>;
// Bytes received so far and the expected total (0 when unknown).
using HttpProgress = std::function<void(std::uint64_t received, std::uint64_t total)>;

// Sees the status and headers once, before the first body byte (or after an empty body);
// return false to abort the transfer.
using HttpHead = std::function<bool(const HttpResponse& head)>;

Result<HttpResponse> http_request(const HttpRequest& req);

// Streams the body to `sink`; the returned response has an empty body.
Result<HttpResponse> http_stream(const HttpRequest& req, const HttpSink& sink, const HttpProgress& progress = {},
                                 const HttpHead& head = {});

}  // namespace zorvik
