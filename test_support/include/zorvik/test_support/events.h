#pragma once
// Event lines read as JSON with the engine's own reader, so tests judge members, not substrings.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zorvik/common/json_reader.h"
#include "zorvik/common/json_writer.h"

namespace zorvik::test_support {

// A string as a JSON string literal, quotes and escapes included, for building command lines.
inline std::string json_quoted(std::string_view s) {
    std::string out;
    json_append_string(out, s);
    return out;
}

// The line parsed, or nothing when it is not one JSON object.
inline std::optional<json::Value> event_json(std::string_view line) {
    auto doc = json::parse(line);
    if (!doc || doc->as_object() == nullptr) return std::nullopt;
    return std::move(*doc);
}

// A member of a parsed event, reached through objects by a dotted path ("focus.role").
inline const json::Value* member_of(const json::Value& event, std::string_view path) {
    const json::Value* at = &event;
    while (at != nullptr) {
        const std::size_t dot = path.find('.');
        at = at->find_last(path.substr(0, dot));
        if (dot == std::string_view::npos) break;
        path.remove_prefix(dot + 1);
    }
    return at;
}
// A string member of a parsed event ("" when it is not there or is no string).
inline std::string text_of(const json::Value& event, std::string_view path) {
    const json::Value* at = member_of(event, path);
    return at != nullptr && at->as_string() != nullptr ? *at->as_string() : std::string{};
}

// A member of an event line, reached the same way.
inline std::optional<json::Value> event_member(std::string_view line, std::string_view path) {
    auto doc = event_json(line);
    if (!doc) return std::nullopt;
    const json::Value* at = member_of(*doc, path);
    if (at == nullptr) return std::nullopt;
    return *at;
}

// A string member ("" when the line or the member is not there, or is no string).
inline std::string event_text(std::string_view line, std::string_view path) {
    const auto v = event_member(line, path);
    return v && v->as_string() ? *v->as_string() : std::string{};
}
// A whole-number member, or nothing.
inline std::optional<std::uint64_t> event_number(std::string_view line, std::string_view path) {
    const auto v = event_member(line, path);
    if (v && v->as_unsigned()) return *v->as_unsigned();
    return std::nullopt;
}
// A number member of any kind, or nothing.
inline std::optional<double> event_real(std::string_view line, std::string_view path) {
    const auto v = event_member(line, path);
    if (!v) return std::nullopt;
    if (v->as_float()) return *v->as_float();
    if (v->as_unsigned()) return static_cast<double>(*v->as_unsigned());
    if (v->as_signed()) return static_cast<double>(*v->as_signed());
    return std::nullopt;
}
// A true/false member, or nothing.
inline std::optional<bool> event_flag(std::string_view line, std::string_view path) {
    const auto v = event_member(line, path);
    if (v && v->as_bool()) return *v->as_bool();
    return std::nullopt;
}

// The event's "type".
inline std::string event_type(std::string_view line) { return event_text(line, "type"); }

// Whether the line is an `error` whose message holds `part`.
inline bool error_holding(std::string_view line, std::string_view part) {
    return event_type(line) == "error" && event_text(line, "message").find(part) != std::string::npos;
}

// What a line said, as a test lists it: its type, and for a log or an error also its message.
inline std::string said_line(std::string_view line) {
    std::string type = event_type(line);
    return type == "log" || type == "error" ? type + " " + event_text(line, "message") : type;
}

}  // namespace zorvik::test_support
