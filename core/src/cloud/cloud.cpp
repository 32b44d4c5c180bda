#include "cloud/cloud.h"

#include <fmt/format.h>

#include <algorithm>

#include "zorvik/common/http.h"
#include "zorvik/common/json_writer.h"
#include "zorvik/common/text.h"

namespace zorvik::cloud {

Agent service_agent() { return Agent{}; }

Agent upload_agent() {
    return Agent{.connect_ms = 3000, .total_ms = 0, .send_ms = 600000, .head_ms = 60000, .body_ms = 60000};
}

std::string join_url(std::string_view base, std::string_view path) {
    base = trim(base);
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    std::string_view scheme = "https";
    std::string_view rest = base;
    if (const auto sep = base.find("://"); sep != std::string_view::npos) {
        scheme = base.substr(0, sep);
        rest = base.substr(sep + 3);
    }
    const std::string_view host = rest.substr(0, rest.find('/'));
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return fmt::format("{}://{}/{}", scheme, host, path);
}

std::string string_object(std::initializer_list<std::pair<std::string_view, std::string_view>> members) {
    std::string out;
    JsonWriter w(out);
    w.begin_object();
    for (const auto& [k, v] : members) w.member(k, v);
    w.end_object();
    return out;
}

std::string path_segment(std::string_view value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        // "." and ".." alone would climb out of the route; they are encoded too
        if (unreserved && !(c == '.' && (value == "." || value == ".."))) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string route(std::string_view pattern, std::initializer_list<std::string_view> values) {
    std::string out;
    auto next = values.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern.substr(i, 2) == "{}" && next != values.end()) {
            out += path_segment(*next++);
            ++i;
        } else {
            out.push_back(pattern[i]);
        }
    }
    return out;
}

json::Value reply_body(std::string_view text) {
    auto parsed = json::parse(text);
    if (!parsed) return json::Value{json::Object{}};
    return std::move(*parsed);
}

namespace {

ServiceResult perform(const Agent& agent, const RequestBody& body, const std::string& url, const std::string* token) {
    HttpRequest req;
    req.url = url;
    req.connect_timeout_ms = agent.connect_ms;
    req.timeout_ms = agent.total_ms;
    req.send_timeout_ms = agent.send_ms;
    req.head_timeout_ms = agent.head_ms;
    req.body_timeout_ms = agent.body_ms;
    req.max_body_bytes = kReplyCap;
    if (agent.total_ms == 0) {
        // without an overall limit, a transfer that stops moving for the longest phase limit ends
        req.low_speed_bytes = 1;
        req.low_speed_seconds = std::max({agent.send_ms, agent.head_ms, agent.body_ms, 1000L}) / 1000;
    }
    if (token != nullptr) req.headers.push_back({"authorization", "Bearer " + *token});
    switch (body.kind) {
        case RequestBody::Kind::None: req.method = "GET"; break;
        case RequestBody::Kind::Delete: req.method = "DELETE"; break;
        case RequestBody::Kind::Json:
        case RequestBody::Kind::Patch:
            req.method = body.kind == RequestBody::Kind::Json ? "POST" : "PATCH";
            req.headers.push_back({"content-type", "application/json"});
            req.body = body.json;
            break;
        case RequestBody::Kind::Bytes:
            req.method = "PUT";
            req.headers.push_back({"content-type", body.content_type});
            if (body.source) {
                req.body_source = body.source;
                req.body_source_size = body.source_size;
            } else {
                req.body = body.bytes;
            }
            break;
    }
    auto reply = http_request(req);
    if (!reply) return std::unexpected(reply.error().display());
    ServiceReply out;
    out.status = static_cast<std::uint16_t>(reply->status);
    out.body = reply->body_over_cap ? json::Value{json::Object{}} : reply_body(reply->body);
    if (reply->body_over_cap)
        out.unreadable = fmt::format("it was over {} bytes", kReplyCap);
    else if (!reply->body.empty() && !json::parse(reply->body))
        out.unreadable = "it was not JSON";
    return out;
}

}  // namespace

std::optional<std::string> missing_list(const ServiceReply& reply, std::string_view key) {
    if (reply.unreadable) return fmt::format("the service's reply could not be read ({})", *reply.unreadable);
    if (key.empty()) return std::nullopt;
    const json::Value* list = member(reply.body, key);
    if (list == nullptr || list->as_array() == nullptr)
        return fmt::format("the service's reply had no \"{}\" list", key);
    return std::nullopt;
}

ServiceResult send_service_request(const Agent& agent, const RequestBody& body, const std::string& url,
                                   std::string_view token) {
    const std::string bearer(token);
    return perform(agent, body, url, &bearer);
}

ServiceResult request_json(const Agent& agent, const std::string& url, std::string json_body) {
    return perform(agent, RequestBody::of_json(std::move(json_body)), url, nullptr);
}

const json::Value* member(const json::Value& v, std::string_view key) { return v.find_last(key); }

std::optional<std::string> string_member(const json::Value& v, std::string_view key) {
    const json::Value* m = member(v, key);
    if (m == nullptr || m->as_string() == nullptr) return std::nullopt;
    return *m->as_string();
}

std::optional<std::string> nonempty_string(const json::Value& v, std::string_view key) {
    auto s = string_member(v, key);
    if (!s || s->empty()) return std::nullopt;
    return s;
}

std::optional<std::uint64_t> count_member(const json::Value& v, std::string_view key) {
    const json::Value* m = member(v, key);
    if (m == nullptr || m->as_unsigned() == nullptr) return std::nullopt;
    return *m->as_unsigned();
}

bool flag_member(const json::Value& v, std::string_view key) {
    const json::Value* m = member(v, key);
    return m != nullptr && m->as_bool() != nullptr && *m->as_bool();
}

std::string service_error_text(std::uint16_t status, const json::Value& body) {
    const json::Value* candidate = member(body, "detail");
    if (candidate == nullptr) candidate = member(body, "error");
    if (candidate != nullptr && candidate->as_string() != nullptr) return *candidate->as_string();
    return fmt::format("the service answered {}", status);
}

std::string unreachable_detail(std::string_view url, std::string_view failure) {
    return fmt::format("could not reach {} ({})", url, failure);
}

bool has_token(const std::optional<std::string>& token) { return token && !trim(*token).empty(); }

}  // namespace zorvik::cloud
