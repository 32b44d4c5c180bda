#include "integrations/webhook.h"

#include <chrono>

#include <fmt/format.h>

#include "zorvik/common/http.h"
#include "zorvik/common/sha256.h"
#include "zorvik/common/text.h"
#include "zorvik/common/time.h"

namespace zorvik::integrations {

namespace {

constexpr std::size_t kReplyChars = 300;
constexpr std::uint64_t kMaxReplyBytes = 10u * 1024 * 1024;

std::string unix_seconds_now() {
    const auto s =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return std::to_string(s < 0 ? 0 : s);
}

}  // namespace

std::string payload_json(const IntegrationEvent& e) { return config::integration_event_json(e); }

IntegrationEvent payload_with_text(IntegrationEvent e, std::string text) {
    e.markdown = text;
    e.text = std::move(text);
    return e;
}

IntegrationEvent test_payload() {
    const std::string body = "This is a test delivery from Zorvik. Your integration works.";
    return {.event = "note",
            .id = "test",
            .created_at = utc_now_iso(),
            .duration_ms = 0,
            .app = "",
            .title = "Zorvik test delivery",
            .text = body,
            .markdown = body,
            .references = {}};
}

std::string webhook_signature(std::string_view secret, std::string_view timestamp, std::string_view body) {
    std::string message;
    message.reserve(timestamp.size() + 1 + body.size());
    message.append(timestamp).append(".").append(body);
    return to_hex(hmac_sha256(secret, message));
}

Result<WebhookReply> deliver_webhook(const Integration& integration, std::string_view plain_secret,
                                     std::string_view body, const WebhookLimits& limits) {
    HttpRequest req{.method = "POST", .url = integration.url};
    req.headers.push_back({"content-type", "application/json"});
    switch (integration.auth) {
        case config::IntegrationAuth::Hmac: {
            const std::string ts = unix_seconds_now();
            req.headers.push_back({"x-zorvik-timestamp", ts});
            req.headers.push_back({"x-zorvik-signature", "sha256=" + webhook_signature(plain_secret, ts, body)});
            break;
        }
        case config::IntegrationAuth::Bearer:
            req.headers.push_back({"authorization", fmt::format("Bearer {}", plain_secret)});
            break;
        case config::IntegrationAuth::Header: req.headers.push_back({"x-zorvik-key", std::string(plain_secret)}); break;
    }
    req.body = std::string(body);
    req.connect_timeout_ms = limits.connect_timeout_ms;
    req.timeout_ms = limits.timeout_ms;
    req.max_body_bytes = kMaxReplyBytes;
    auto r = http_request(req);
    if (!r) return failf("request failed: {}", r.error().message());
    WebhookReply out;
    out.status = static_cast<std::uint16_t>(r->status);
    // an unreadable reply body keeps its status with no text
    if (!r->body_over_cap && is_valid_utf8(r->body)) out.text = std::string(trim(take_chars(r->body, kReplyChars)));
    return out;
}

}  // namespace zorvik::integrations
