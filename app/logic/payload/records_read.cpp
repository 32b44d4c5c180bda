// Readers of the records the shell takes out of engine events and files. Messages follow the
// shell's fixed texts ("missing field `x`", "invalid type: string \"a\", expected i32", ...).
#include <algorithm>
#include <fmt/format.h>
#include <limits>
#include <map>

#include "payload/records.h"
#include "zorvik/common/text.h"

namespace zorvik::shell {

namespace {

using json::Value;

// A refusal and the byte offset just after the value it is about.
struct Fail {
    std::string message;
    std::size_t at = 0;
};
template <typename T>
using R = std::expected<T, Fail>;

std::string found(const Value& v) {
    if (v.is_null()) return "null";
    if (const bool* b = v.as_bool()) return fmt::format("boolean `{}`", *b);
    if (const auto* u = v.as_unsigned()) return fmt::format("integer `{}`", *u);
    if (const auto* s = v.as_signed()) return fmt::format("integer `{}`", *s);
    if (const double* d = v.as_float()) {
        std::string t = fmt::format("{}", *d);
        if (t.find_first_of(".eEn") == std::string::npos) t += ".0";
        return fmt::format("floating point `{}`", t);
    }
    if (const std::string* s = v.as_string()) {
        std::string out = "string \"";
        for (char c : *s) {
            if (c == '"' || c == '\\') out.push_back('\\');
            out.push_back(c);
        }
        return out + "\"";
    }
    if (v.as_array()) return "sequence";
    return "map";
}

std::unexpected<Fail> invalid_type(const Value& v, std::string_view expected) {
    return std::unexpected(Fail{fmt::format("invalid type: {}, expected {}", found(v), expected), v.end});
}
std::unexpected<Fail> invalid_value(const Value& v, std::string_view expected) {
    return std::unexpected(Fail{fmt::format("invalid value: {}, expected {}", found(v), expected), v.end});
}
std::unexpected<Fail> invalid_length(std::size_t n, std::string_view expected, std::size_t at) {
    return std::unexpected(Fail{fmt::format("invalid length {}, expected {}", n, expected), at});
}

R<std::int32_t> read_i32(const Value& v) {
    if (const auto* u = v.as_unsigned()) {
        if (*u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return invalid_value(v, "i32");
        return static_cast<std::int32_t>(*u);
    }
    if (const auto* s = v.as_signed()) {
        if (*s < std::numeric_limits<std::int32_t>::min()) return invalid_value(v, "i32");
        return static_cast<std::int32_t>(*s);
    }
    return invalid_type(v, "i32");
}

R<std::uint64_t> read_u64(const Value& v) {
    if (const auto* u = v.as_unsigned()) return *u;
    if (v.as_signed()) return invalid_value(v, "u64");
    return invalid_type(v, "u64");
}

R<double> read_f64(const Value& v) {
    if (const auto* u = v.as_unsigned()) return static_cast<double>(*u);
    if (const auto* s = v.as_signed()) return static_cast<double>(*s);
    if (const double* d = v.as_float()) return *d;
    return invalid_type(v, "f64");
}

R<std::string> read_string(const Value& v) {
    if (const std::string* s = v.as_string()) return *s;
    return invalid_type(v, "a string");
}

R<bool> read_bool(const Value& v) {
    if (const bool* b = v.as_bool()) return *b;
    return invalid_type(v, "a boolean");
}

template <typename T, typename F>
R<std::optional<T>> optional_of(const Value& v, F&& read) {
    if (v.is_null()) return std::optional<T>{};
    auto r = read(v);
    if (!r) return std::unexpected(std::move(r.error()));
    return std::optional<T>(std::move(*r));
}

// One member of a record: its key, whether it must be there, and how it is stored.
template <typename Rec>
struct Member {
    std::string_view key;
    bool required;
    R<void> (*read)(const Value&, Rec&);
};

template <auto Ptr, auto Read>
R<void> store(const Value& v, auto& rec) {
    auto r = Read(v);
    if (!r) return std::unexpected(std::move(r.error()));
    rec.*Ptr = std::move(*r);
    return {};
}

enum class KeyRule {
    Sorted,     // parsed values: keys visited in byte order, a later duplicate wins
    TextOrder,  // whole texts: keys in text order, a duplicate refused
};

struct RecordShape {
    std::string_view name;  // "Picked"
    std::size_t min_array;  // values an array must hold at least
};

template <typename Rec, std::size_t N>
R<Rec> read_record(const Value& v, const Member<Rec> (&members)[N], RecordShape shape, KeyRule rule, Rec out = Rec{}) {
    const std::string with_n = fmt::format("struct {} with {} elements", shape.name, N);
    if (const json::Object* obj = v.as_object()) {
        std::vector<const json::Member*> order;
        for (const auto& m : *obj) order.push_back(&m);
        if (rule == KeyRule::Sorted) {
            std::map<std::string_view, const json::Member*> last;
            for (const auto* m : order) last[m->first] = m;
            order.clear();
            for (const auto& [k, m] : last) order.push_back(m);
        }
        bool seen[N] = {};
        for (const auto* m : order) {
            for (std::size_t i = 0; i < N; ++i) {
                if (members[i].key != m->first) continue;
                if (seen[i]) return std::unexpected(Fail{fmt::format("duplicate field `{}`", m->first), m->second.end});
                seen[i] = true;
                if (auto r = members[i].read(m->second, out); !r) return std::unexpected(std::move(r.error()));
                break;
            }
        }
        for (std::size_t i = 0; i < N; ++i)
            if (members[i].required && !seen[i])
                return std::unexpected(Fail{fmt::format("missing field `{}`", members[i].key), v.end});
        return out;
    }
    if (const json::Array* arr = v.as_array()) {
        if (arr->size() > N) return invalid_length(arr->size(), "fewer elements in array", v.end);
        if (arr->size() < shape.min_array) return invalid_length(arr->size(), with_n, v.end);
        for (std::size_t i = 0; i < arr->size(); ++i)
            if (auto r = members[i].read((*arr)[i], out); !r) return std::unexpected(std::move(r.error()));
        return out;
    }
    return invalid_type(v, fmt::format("struct {}", shape.name));
}

// ---- engine records ----

R<UsageStatus> status_of(const Value& v) {
    static constexpr std::string_view names[] = {"loading", "ready", "failed"};
    auto by_name = [&](const std::string& name) -> R<UsageStatus> {
        for (std::size_t i = 0; i < 3; ++i)
            if (names[i] == name) return static_cast<UsageStatus>(i);
        return std::unexpected(
            Fail{fmt::format("unknown variant `{}`, expected one of `loading`, `ready`, `failed`", name), v.end});
    };
    if (const std::string* s = v.as_string()) return by_name(*s);
    if (const json::Object* obj = v.as_object()) {
        if (obj->size() != 1) return invalid_value(v, "map with a single key");
        auto st = by_name(obj->front().first);
        if (!st) return st;
        if (!obj->front().second.is_null()) return invalid_type(obj->front().second, "unit variant");
        return st;
    }
    return invalid_type(v, "string or map");
}

R<UsageMeter> meter_of(const Value& v);
R<UsageCredits> credits_of(const Value& v);

R<std::vector<UsageMeter>> meters_of(const Value& v) {
    const json::Array* arr = v.as_array();
    if (!arr) return invalid_type(v, "a sequence");
    std::vector<UsageMeter> out;
    for (const auto& item : *arr) {
        auto m = meter_of(item);
        if (!m) return std::unexpected(std::move(m.error()));
        out.push_back(std::move(*m));
    }
    return out;
}

R<std::optional<std::string>> opt_string(const Value& v) { return optional_of<std::string>(v, read_string); }
R<std::optional<std::uint64_t>> opt_u64(const Value& v) { return optional_of<std::uint64_t>(v, read_u64); }
R<std::optional<UsageCredits>> opt_credits(const Value& v) { return optional_of<UsageCredits>(v, credits_of); }

constexpr Member<UsageMeter> meter_members[] = {
    {"label", true, store<&UsageMeter::label, read_string>},
    {"percent", true, store<&UsageMeter::percent, read_f64>},
    {"resets_at", false, store<&UsageMeter::resets_at, opt_string>},
};
constexpr Member<UsageCredits> credits_members[] = {
    {"used", true, store<&UsageCredits::used, read_f64>},
    {"limit", true, store<&UsageCredits::limit, read_f64>},
    {"currency", true, store<&UsageCredits::currency, read_string>},
};
constexpr Member<UsagePayload> usage_members[] = {
    {"email", false, store<&UsagePayload::email, opt_string>},
    {"status", true, store<&UsagePayload::status, status_of>},
    {"meters", true, store<&UsagePayload::meters, meters_of>},
    {"credits", false, store<&UsagePayload::credits, opt_credits>},
    {"fetched_at", false, store<&UsagePayload::fetched_at, opt_u64>},
    {"stale", true, store<&UsagePayload::stale, read_bool>},
    {"error", false, store<&UsagePayload::error, opt_string>},
};
constexpr Member<Picked> picked_members[] = {
    {"x", true, store<&Picked::x, read_i32>},           {"y", true, store<&Picked::y, read_i32>},
    {"w", true, store<&Picked::w, read_i32>},           {"h", true, store<&Picked::h, read_i32>},
    {"name", false, store<&Picked::name, read_string>}, {"role", false, store<&Picked::role, read_string>},
    {"text", false, store<&Picked::text, read_string>},
};
constexpr Member<Hover> hover_members[] = {
    {"x", true, store<&Hover::x, read_i32>},          {"y", true, store<&Hover::y, read_i32>},
    {"w", true, store<&Hover::w, read_i32>},          {"h", true, store<&Hover::h, read_i32>},
    {"name", true, store<&Hover::name, read_string>}, {"role", true, store<&Hover::role, read_string>},
};
constexpr Member<Translation> translation_members[] = {
    {"original", true, store<&Translation::original, read_string>},
    {"text", true, store<&Translation::text, read_string>},
    {"language", true, store<&Translation::language, read_string>},
};

R<UsageMeter> meter_of(const Value& v) { return read_record(v, meter_members, {"UsageMeter", 3}, KeyRule::Sorted); }
R<UsageCredits> credits_of(const Value& v) {
    return read_record(v, credits_members, {"UsageCredits", 3}, KeyRule::Sorted);
}

// ---- file records ----

// A string matched against the allowed values; anything else gives the first value.
template <const std::string_view* Values, std::size_t N>
R<std::string> one_of(const Value& v) {
    auto s = read_string(v);
    if (!s) return s;
    for (std::size_t i = 0; i < N; ++i)
        if (Values[i] == *s) return *s;
    return std::string(Values[0]);
}
constexpr std::string_view hud_positions[] = {"bottom-center", "bottom-left", "bottom-right", "top-center", "hidden"};
constexpr std::string_view menubar_positions[] = {"right", "left", "hidden"};
constexpr std::string_view themes[] = {"dark", "light", "system"};

constexpr Member<UiPrefs> prefs_members[] = {
    {"hud_position", false, store<&UiPrefs::hud_position, one_of<hud_positions, 5>>},
    {"menubar_position", false, store<&UiPrefs::menubar_position, one_of<menubar_positions, 3>>},
    {"theme", false, store<&UiPrefs::theme, one_of<themes, 3>>},
    {"active_team", false, store<&UiPrefs::active_team, opt_string>},
};
constexpr Member<Notes> notes_members[] = {
    {"title", false, store<&Notes::title, read_string>},
    {"summary", false, store<&Notes::summary, read_string>},
    {"summary_reason", false, store<&Notes::summary_reason, read_string>},
    {"turns", false, store<&Notes::turns, read_u64>},
};
constexpr Member<Size> size_members[] = {
    {"width", true, store<&Size::width, read_f64>},
    {"height", true, store<&Size::height, read_f64>},
};

json::ParseError to_error(Fail f) { return json::ParseError{json::Category::Data, 0, 0, std::move(f.message)}; }

template <typename T>
json::ParseResult<T> value_result(R<T> r) {
    if (!r) return std::unexpected(to_error(std::move(r.error())));
    return std::move(*r);
}

// Line and column (1-based, bytes) just after `offset` bytes of `text`.
std::pair<std::size_t, std::size_t> place(std::string_view text, std::size_t offset) {
    std::size_t line = 1, col = 0;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 0;
        } else {
            ++col;
        }
    }
    return {line, col};
}

template <typename T, typename F>
json::ParseResult<T> from_text(std::string_view text, F&& read) {
    auto v = json::parse(text);
    if (!v) {
        json::ParseError e = v.error();
        if (e.message.starts_with("unexpected end of input, expected a value"))
            e.message = "EOF while parsing a value";
        else if (e.message.starts_with("trailing characters"))
            e.message = "trailing characters";
        else if (e.message.starts_with("nesting deeper"))
            e.message = "recursion limit exceeded";
        e.message = fmt::format("{} at line {} column {}", e.message, e.line, e.column);
        return std::unexpected(std::move(e));
    }
    R<T> r = read(*v);
    if (!r) {
        const auto [line, col] = place(text, r.error().at);
        return std::unexpected(json::ParseError{json::Category::Data, line, col,
                                                fmt::format("{} at line {} column {}", r.error().message, line, col)});
    }
    return std::move(*r);
}

}  // namespace

std::string reader_message(const json::ParseError& e) { return e.message; }

std::string parse_error_text(const json::ParseError& e) {
    if (e.line == 0) return e.message;
    return fmt::format("{} at line {} column {}", e.message, e.line, e.column);
}

json::ParseResult<UsageMeter> read_usage_meter(const Value& v) { return value_result(meter_of(v)); }

json::ParseResult<UsagePayload> read_usage_payload(const Value& v) {
    return value_result(read_record(v, usage_members, {"UsagePayload", 7}, KeyRule::Sorted));
}
json::ParseResult<Picked> read_picked(const Value& v) {
    return value_result(read_record(v, picked_members, {"Picked", 4}, KeyRule::Sorted));
}
json::ParseResult<Hover> read_hover(const Value& v) {
    return value_result(read_record(v, hover_members, {"Hover", 6}, KeyRule::Sorted));
}
json::ParseResult<Translation> read_translation(const Value& v) {
    return value_result(read_record(v, translation_members, {"Translation", 3}, KeyRule::Sorted));
}
json::ParseResult<UiPrefs> read_ui_prefs(const Value& v) {
    return value_result(read_record(v, prefs_members, {"UiPrefs", 0}, KeyRule::Sorted));
}

json::ParseResult<Notes> read_notes_text(std::string_view text) {
    return from_text<Notes>(text, [](const Value& v) {
        return read_record(v, notes_members, {"Notes", 0}, KeyRule::TextOrder);
    });
}
json::ParseResult<Size> read_size_text(std::string_view text) {
    return from_text<Size>(text, [](const Value& v) {
        return read_record(v, size_members, {"Size", 2}, KeyRule::TextOrder);
    });
}
json::ParseResult<UiPrefs> read_ui_prefs_text(std::string_view text) {
    return from_text<UiPrefs>(text, [](const Value& v) {
        return read_record(v, prefs_members, {"UiPrefs", 0}, KeyRule::TextOrder);
    });
}

std::optional<NoticePayload> split_auto_prefix(std::string_view message) {
    constexpr std::string_view notes = "notes-auto: ";
    constexpr std::string_view meeting = "meeting-auto: ";
    std::string_view title, body;
    if (message.starts_with(notes)) {
        title = "Meeting notes were not written";
        body = message.substr(notes.size());
    } else if (message.starts_with(meeting)) {
        title = "A meeting was not fully saved";
        body = message.substr(meeting.size());
    } else {
        return std::nullopt;
    }
    // A notice with nothing to say is not shown.
    body = trim(body);
    if (body.empty()) return std::nullopt;
    return NoticePayload{std::string(title), std::string(body)};
}

}  // namespace zorvik::shell
