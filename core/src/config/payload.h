#pragma once
// The JSON body of a webhook delivery, also the payload file a command button reads.
#include <cstdint>
#include <string>
#include <vector>

#include "zorvik/common/json_writer.h"

namespace zorvik::config {

struct PayloadRef {
    std::string kind;  // "text", "image" or "element"
    std::string path;  // a file path, or empty
    std::string text;
    double t = 0.0;  // a time mark in seconds; 0 when there is none
    friend bool operator==(const PayloadRef&, const PayloadRef&) = default;
};

struct DeliveryPayload {
    std::uint32_t v = 1;
    std::string event;  // "note", "capture", "translation", or "action" for button runs
    std::string id;
    std::string created_at;  // UTC, "YYYY-MM-DDTHH:MM:SSZ"
    std::uint64_t duration_ms = 0;
    std::string app;
    std::string title;
    std::string text;
    std::string markdown;
    std::vector<PayloadRef> references;
    friend bool operator==(const DeliveryPayload&, const DeliveryPayload&) = default;
};

void serialize_reference_record(JsonWriter& w, const PayloadRef& r);
// Compact, every member present, in the fixed order; a time mark that is not finite is null.
std::string integration_event_json(const DeliveryPayload& p);

}  // namespace zorvik::config
