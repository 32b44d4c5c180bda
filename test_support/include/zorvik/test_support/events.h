#pragma once
// Event lines read as JSON with the engine's own reader, so tests judge members, not substrings.
#include <optional>
#include <string>
#include <string_view>

#include "zorvik/common/json_reader.h"

namespace zorvik::test_support {

// The line parsed, or nothing when it is not one JSON object.
inline std::optional<json::Value> event_json(std::string_view line) {
    auto doc = json::parse(line);
    if (!doc || doc->as_object() == nullptr) return std::nullopt;
    return std::move(*doc);
}

// A string member of an event line ("" when the line or the member is not there).
inline std::string event_text(std::string_view line, std::string_view member) {
    const auto doc = event_json(line);
    if (!doc) return {};
    for (const auto& [key, value] : *doc->as_object())
        if (key == member)
            if (const std::string* s = value.as_string()) return *s;
    return {};
}

// The event's "type".
inline std::string event_type(std::string_view line) { return event_text(line, "type"); }

}  // namespace zorvik::test_support
