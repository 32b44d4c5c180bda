#pragma once
// The request layer the share, team and sign-in clients share: the service's origin from
// the cleanup endpoint, routes joined to it with every filled value kept to one path
// segment, the two sets of time limits, and replies read as JSON with a size cap.
// Stateless; each worker builds its own requests on its own thread.
#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "zorvik/common/json_reader.h"
#include "zorvik/common/result.h"

namespace zorvik::cloud {

// Time limits of one request, in milliseconds; 0 = no limit of its own.
struct Agent {
    long connect_ms = 3000;
    long total_ms = 15000;
    long send_ms = 0;
    long head_ms = 0;
    long body_ms = 0;
};

// Every JSON call of shares, teams and sign-in: 3 s to connect, 15 s in all.
Agent service_agent();
// Asset transfers: 3 s to connect, no overall limit, 600 s to send, 60 s for the status
// line and 60 s for the reply body.
Agent upload_agent();

inline constexpr std::uint64_t kReplyCap = 10 * 1024 * 1024;

// Scheme and host of `base` (trimmed, trailing "/" removed, "https" when it names no
// scheme), "/", then `path` without its leading "/". The base's own path is dropped.
std::string join_url(std::string_view base, std::string_view path);

// `value` percent-encoded so it stays one path segment: only unreserved bytes pass.
std::string path_segment(std::string_view value);
// `pattern` with each "{}" replaced by the next value, percent-encoded.
std::string route(std::string_view pattern, std::initializer_list<std::string_view> values);

// Fills `buf` from a streamed body; 0 at its end.
using BodySource = std::function<Result<std::size_t>(char* buf, std::size_t cap)>;

struct RequestBody {
    enum class Kind { None, Delete, Json, Bytes, Patch };
    Kind kind = Kind::None;
    std::string json;          // Json, Patch: the serialised value
    std::string content_type;  // Bytes
    std::string bytes;         // Bytes from memory, when `source` is empty
    BodySource source;         // Bytes streamed
    std::uint64_t source_size = 0;

    static RequestBody none() { return {}; }
    static RequestBody del() { return {.kind = Kind::Delete}; }
    static RequestBody of_json(std::string text) { return {.kind = Kind::Json, .json = std::move(text)}; }
    static RequestBody patch(std::string text) { return {.kind = Kind::Patch, .json = std::move(text)}; }
};

struct ServiceReply {
    std::uint16_t status = 0;
    json::Value body;  // an empty object when the reply was empty, too long or not JSON
    // Why a reply with text could not be read ("it was over … bytes", "it was not JSON").
    std::optional<std::string> unreadable;
};

// Why a successful reply does not carry the list `key` names, or nothing when it does:
// "the service's reply could not be read (it was not JSON)", "the service's reply had no
// \"shares\" list". A reply like that is a failure, never an empty list. An empty `key`
// checks only that the reply could be read.
std::optional<std::string> missing_list(const ServiceReply& reply, std::string_view key);

// A reply, or the transport failure's description.
using ServiceResult = std::expected<ServiceReply, std::string>;

// One request with "authorization: Bearer {token}".
ServiceResult send_service_request(const Agent& agent, const RequestBody& body, const std::string& url,
                                   std::string_view token);
// A compact JSON object of string members in the given order: the body of most calls.
std::string string_object(std::initializer_list<std::pair<std::string_view, std::string_view>> members);

// A POST of a JSON value without credentials.
ServiceResult request_json(const Agent& agent, const std::string& url, std::string json_body);

// The reply's "detail" when present (a string, else the fallback), else its "error"
// string, else "the service answered {status}".
std::string service_error_text(std::uint16_t status, const json::Value& body);

// "could not reach {url} ({failure})".
std::string unreachable_detail(std::string_view url, std::string_view failure);

// The reply body as a JSON value: empty, unparsable text gives an empty object.
json::Value reply_body(std::string_view text);

// Lookups in a service object; anything missing or of another type reads as nothing.
const json::Value* member(const json::Value& v, std::string_view key);
std::optional<std::string> string_member(const json::Value& v, std::string_view key);
// A string that is not empty.
std::optional<std::string> nonempty_string(const json::Value& v, std::string_view key);
// A non-negative JSON integer.
std::optional<std::uint64_t> count_member(const json::Value& v, std::string_view key);
bool flag_member(const json::Value& v, std::string_view key);

// The token when it is present and not blank.
bool has_token(const std::optional<std::string>& token);

}  // namespace zorvik::cloud
