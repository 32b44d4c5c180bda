#include "cleanup/client.h"

#include <fmt/format.h>

#include "zorvik/common/http.h"
#include "zorvik/common/json_reader.h"
#include "zorvik/common/json_writer.h"
#include "zorvik/common/text.h"
#include "zorvik/common/url.h"
#include "zorvik/platform/env.h"

namespace zorvik::cleanup {
namespace {

void add_credential(HttpRequest& req, const CleanupClient& client) {
    if (client.provider_key)
        req.headers.emplace_back("x-provider-key", *client.provider_key);
    else if (client.token)
        req.headers.emplace_back("authorization", fmt::format("Bearer {}", *client.token));
}

HttpRequest json_post(const HttpAgent& agent, std::string url, std::string body) {
    HttpRequest req{.method = "POST", .url = std::move(url)};
    req.headers.emplace_back("content-type", "application/json");
    req.body = std::move(body);
    req.connect_timeout_ms = agent.connect_timeout_ms;
    req.timeout_ms = agent.timeout_ms;
    // Never follow a redirect: the credential header would go wherever it points.
    req.follow_redirects = false;
    return req;
}

struct Reply {
    long status = 0;
    std::string body;
};

Error too_long_error() { return Error(fmt::format("the reply is longer than {} bytes", kMaxReplyBytes)); }

// The request with its reply read into memory. A reply past the size cap is not a transport
// failure: it comes back as `too_long`, and each caller words it as its own reading failure.
Result<Reply> send(const HttpRequest& req, bool& too_long) {
    Reply reply;
    too_long = false;
    auto r = http_stream(req, [&](std::string_view chunk) {
        if (reply.body.size() + chunk.size() > kMaxReplyBytes) {
            too_long = true;
            return false;
        }
        reply.body.append(chunk);
        return true;
    });
    if (!r && !too_long) return std::unexpected(std::move(r.error()));
    if (r) reply.status = r->status;
    return reply;
}

Error json_error_text(const json::ParseError& e) {
    if (e.line == 0) return Error(e.message);
    return Error(fmt::format("{} at line {} column {}", e.message, e.line, e.column));
}

const std::string* string_member(const json::Value& v, std::string_view key) {
    const json::Value* m = v.find_last(key);
    return m != nullptr ? m->as_string() : nullptr;
}

}  // namespace

std::string cleanup_url(std::string_view endpoint) {
    while (!endpoint.empty() && endpoint.back() == '/') endpoint.remove_suffix(1);
    std::string url(endpoint);
    const std::size_t scheme = endpoint.find("://");
    const bool bare_host = scheme != std::string_view::npos ? endpoint.find('/', scheme + 3) == std::string_view::npos
                                                            : endpoint.find('/') == std::string_view::npos;
    if (bare_host) url += "/cleanup";
    // An endpoint written without a scheme is reached over https: the request carries the
    // user's credential, which must never travel in clear.
    return with_default_scheme(url);
}

std::optional<CleanupClient> cleanup_client_from_config(const config::Config& config,
                                                        platform::SecretProtector& secrets) {
    CleanupSettings settings;
    // The variable wins even when empty, which means no endpoint at all.
    settings.cleanup_endpoint = config::configured_cleanup_endpoint(config);
    settings.local_model = config::local_model(config);
    if (auto token = config::cleanup_token(config, secrets)) settings.token = std::move(token->value);
    settings.timeout_ms = config::effective_cleanup_timeout_ms(config);
    return cleanup_client_from_settings(settings);
}

std::optional<CleanupClient> cleanup_client_default(platform::SecretProtector& secrets) {
    return cleanup_client_from_config(config::Config{}, secrets);
}

std::optional<CleanupClient> cleanup_client_from_settings(const CleanupSettings& settings) {
    std::optional<std::string> endpoint;
    if (settings.cleanup_endpoint && !settings.cleanup_endpoint->empty()) endpoint = settings.cleanup_endpoint;
    if (!endpoint && !settings.local_model) return std::nullopt;

    CleanupClient client;
    client.url = endpoint ? cleanup_url(*endpoint) : std::string();
    client.local_model = settings.local_model;
    auto agent = std::make_shared<HttpAgent>();
    // 0 would mean no limit to libcurl: a stalled service must never freeze the main loop.
    const std::uint64_t timeout = settings.timeout_ms == 0 ? kDefaultCleanupTimeoutMs : settings.timeout_ms;
    agent->timeout_ms = static_cast<long>(std::min<std::uint64_t>(timeout, 0x7fffffff));
    client.agent = std::move(agent);
    if (settings.token && !trim(*settings.token).empty()) client.token = std::string(trim(*settings.token));
    if (auto key = platform::env_text("ZORVIK_PROVIDER_KEY"); key && !is_blank(*key))
        client.provider_key = std::move(key);
    client.memory = std::make_unique<CleanupClient::Memory>();
    return client;
}

CleanupClient cleanup_client_clone(const CleanupClient& client) {
    CleanupClient copy;
    copy.url = client.url;
    copy.local_model = client.local_model;
    copy.token = client.token;
    copy.provider_key = client.provider_key;
    copy.agent = client.agent;
    return copy;
}

std::string_view credential_label(const CleanupClient& client) {
    if (client.provider_key) return "own provider key";
    if (client.token) return "managed token";
    return "no credentials \u2014 escalation will fail";
}

bool provider_key_from_env() {
    const auto key = platform::env_text("ZORVIK_PROVIDER_KEY");
    return key && !is_blank(*key);
}

std::optional<std::string> focus_key(const uia::FocusContext& focus) {
    if (focus.process.empty()) return std::nullopt;
    return fmt::format("{}\x01{}\x01{}", focus.process, focus.role, focus.name);
}

void remember_preceding(CleanupClient& client, const uia::FocusContext& focus, std::string_view text,
                        std::chrono::steady_clock::time_point now) {
    if (!client.memory) return;
    std::lock_guard lock(client.memory->mutex);
    auto key = focus_key(focus);
    if (!key) {
        client.memory->recent.reset();
        return;
    }
    const std::size_t n = char_count(text);
    std::string kept = n <= kRecentChars ? std::string(text) : skip_chars(text, n - kRecentChars);
    client.memory->recent = RecentText{std::move(*key), std::move(kept), now};
}

std::optional<std::string> recall_preceding(const CleanupClient& client, const uia::FocusContext& focus,
                                            std::chrono::steady_clock::time_point now) {
    if (!client.memory) return std::nullopt;
    std::lock_guard lock(client.memory->mutex);
    const auto key = focus_key(focus);
    const auto& recent = client.memory->recent;
    if (!key || !recent || recent->focus_key != *key) return std::nullopt;
    // Whole seconds: 119.9 s still counts, 120 s does not.
    if (std::chrono::duration_cast<std::chrono::seconds>(now - recent->stored_at) >= kRecentLifetime)
        return std::nullopt;
    return recent->text;
}

Result<std::string> cleanup_request(const CleanupClient& client, std::string_view rules,
                                    std::span<const std::string_view> terms, const uia::FocusContext& focus,
                                    const std::optional<std::string>& preceding) {
    std::string body;
    JsonWriter w(body);
    w.begin_object();
    w.member("control", focus.role);
    w.member("field", focus.name);
    w.member("previous", preceding);
    w.member("process", focus.process);
    w.member("transcript", rules);
    w.key("vocabulary").begin_array();
    for (std::string_view t : terms) w.str(t);
    w.end_array();
    w.end_object();

    HttpRequest req = json_post(*client.agent, client.url, std::move(body));
    add_credential(req, client);
    bool too_long = false;
    auto reply = send(req, too_long);
    if (!reply) return std::unexpected(std::move(reply.error()));
    if (too_long) return std::unexpected(too_long_error());
    if (reply->status >= 300 && reply->status <= 399)
        return failf("http status: {} (a redirect, not followed: the token goes only to the endpoint set)",
                     reply->status);
    if (reply->status < 200 || reply->status >= 400) return failf("http status: {}", reply->status);
    auto doc = json::parse(reply->body);
    if (!doc) return std::unexpected(json_error_text(doc.error()));
    const std::string* text = string_member(*doc, "text");
    if (text == nullptr) return fail("proxy response had no `text` field");
    return *text;
}

Result<std::string> proxy_request(const CleanupClient& client, std::string_view url, std::string_view body,
                                  std::string_view route) {
    HttpRequest req = json_post(*client.agent, std::string(url), std::string(body));
    add_credential(req, client);
    bool too_long = false;
    auto reply = send(req, too_long);
    if (!reply) return std::unexpected(std::move(reply.error()));
    if (too_long) return std::unexpected(too_long_error());
    auto doc = json::parse(reply->body);
    if (!doc) return std::unexpected(json_error_text(doc.error()));
    if (reply->status < 200 || reply->status > 299) {
        std::string detail = "no detail";
        if (const json::Value* d = doc->find_last("detail")) {
            if (const std::string* s = d->as_string()) detail = *s;
        } else if (const std::string* e = string_member(*doc, "error")) {
            detail = *e;
        }
        if (reply->status == 404)
            return failf("{} has no {} route ({}) \u2014 the deployed proxy predates it", url, route, detail);
        return failf("proxy answered {} ({})", reply->status, detail);
    }
    const std::string* text = string_member(*doc, "text");
    if (text == nullptr) return fail("proxy response had no `text` field");
    return *text;
}

Result<std::string> local_model_complete(const HttpAgent& agent, const config::LocalModel& model,
                                         std::string_view system_prompt, std::string_view user_message) {
    std::string_view base = model.url;
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    const std::string url = std::string(base) + "/chat/completions";

    std::string body;
    JsonWriter w(body);
    w.begin_object();
    w.key("messages").begin_array();
    w.begin_object().member("content", system_prompt).member("role", "system").end_object();
    w.begin_object().member("content", user_message).member("role", "user").end_object();
    w.end_array();
    w.member("model", model.name);
    w.member("stream", false);
    w.key("temperature").u64(0);
    w.end_object();

    bool too_long = false;
    auto reply = send(json_post(agent, url, std::move(body)), too_long);
    if (!reply)
        return std::unexpected(
            std::move(reply.error()).context(fmt::format("could not reach the local model at {}", url)));
    const std::string not_json = fmt::format("{} did not answer with JSON", url);
    if (too_long) return std::unexpected(too_long_error().context(not_json));
    auto doc = json::parse(reply->body);
    if (!doc) return std::unexpected(json_error_text(doc.error()).context(not_json));
    if (reply->status < 200 || reply->status > 299) {
        std::string detail = "no detail";
        if (const json::Value* e = doc->find_last("error")) {
            if (e->as_object() != nullptr) {
                if (const std::string* m = string_member(*e, "message")) detail = *m;
            } else if (const std::string* s = e->as_string()) {
                detail = *s;
            }
        }
        return failf("the local model answered {} ({})", reply->status, detail);
    }
    const json::Value* choices = doc->find_last("choices");
    const json::Array* list = choices != nullptr ? choices->as_array() : nullptr;
    if (list != nullptr && !list->empty()) {
        const json::Value* message = list->front().find_last("message");
        if (message != nullptr && message->as_object() != nullptr) {
            if (const std::string* content = string_member(*message, "content")) {
                const std::string_view answer = trim(*content);
                if (!answer.empty()) return std::string(answer);
            }
        }
    }
    return fail("the local model returned nothing");
}

}  // namespace zorvik::cleanup
