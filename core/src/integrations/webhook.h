#pragma once
// The record delivered to webhooks and one signed POST of it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/integrations.h"
#include "config/payload.h"
#include "zorvik/common/result.h"

namespace zorvik::integrations {

// The accepted entries of the settings file are the ones deliveries use.
using config::Integration;

// The delivered record is the settings layer's payload record.
using EventReference = config::PayloadRef;
using IntegrationEvent = config::DeliveryPayload;

// Compact JSON, keys in the order receivers read them.
std::string payload_json(const IntegrationEvent& e);

// A copy whose text and markdown are both `text`.
IntegrationEvent payload_with_text(IntegrationEvent e, std::string text);

// The fixed record of a test delivery, stamped now.
IntegrationEvent test_payload();

// 64 lower-case hex digits of HMAC-SHA256(secret, timestamp "." body).
std::string webhook_signature(std::string_view secret, std::string_view timestamp, std::string_view body);

struct WebhookLimits {
    long connect_timeout_ms = 4000;
    long timeout_ms = 10000;
};

struct WebhookReply {
    std::uint16_t status = 0;
    std::string text;  // first 300 characters of the reply, trimmed
};

// One POST, never retried. Any HTTP status is a reply; no reply at all is an Error
// "request failed: …".
Result<WebhookReply> deliver_webhook(const Integration& integration, std::string_view plain_secret,
                                     std::string_view body, const WebhookLimits& limits = {});

}  // namespace zorvik::integrations
