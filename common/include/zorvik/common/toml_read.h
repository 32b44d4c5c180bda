#pragma once
// Typed reading of TOML values with the shared failure texts.
//
// Every reader returns the value or a TomlError whose message follows
// "invalid type: {found}, expected {expected}" and its sisters. Positions are filled on the
// way out: `read_keyed` gives a failure the span of the keyed value when it has none yet and
// puts the key in front of its path; list readers give it the failing element's span.
//
//   Read<std::uint64_t> n = read_keyed(entry, read_u64);
//   Read<void> ok = read_record(value, shape, [&](std::size_t field, const Value& v) -> Read<void> {...});
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorvik/common/toml.h"

namespace zorvik::toml {

template <typename T>
using Read = std::expected<T, TomlError>;

// What a failure says was found: "boolean `true`", "integer `5`", "integer `…` as i128",
// "floating point `0.5`", "string \"x\"", "sequence", "map". Fails only when a number
// inside the value cannot be converted.
Read<std::string> found_text(const Value& v);
// "invalid type: {found}, expected {expected}"; the conversion failure instead when the
// found text cannot be built.
TomlError invalid_type(const Value& v, std::string_view expected);
// The found text of a float: shortest round-trip digits without exponent, ".0" when no point.
std::string float_found_text(double d);
// A text in double quotes with backslash escapes, as found texts show strings.
std::string found_string(std::string_view s);

Read<std::string> read_string(const Value& v);                             // expected "a string"
Read<bool> read_bool(const Value& v);                                      // expected "a boolean"
Read<std::uint64_t> read_u64(const Value& v);                              // expected "u64"
Read<std::vector<std::string>> read_string_list(const Value& v);           // "a sequence"
Read<std::map<std::string, std::string>> read_string_map(const Value& v);  // "a map"
// Walks a value of any kind and drops it; only numbers out of range fail.
Read<void> walk_ignored(const Value& v);

// Reads a keyed value: on failure sets the value's span if unset and prepends the key.
template <typename F>
auto read_keyed(const Entry& e, F&& read) -> decltype(read(e.value)) {
    auto r = read(e.value);
    if (!r) {
        r.error().set_span_if_unset(e.value.span);
        r.error().prepend_key(e.key);
    }
    return r;
}

// Reads an array element by element; a failing element lends its span.
template <typename T, typename F>
Read<std::vector<T>> read_list(const Value& v, F&& element) {
    if (v.kind != Kind::Array) return std::unexpected(invalid_type(v, "a sequence"));
    std::vector<T> out;
    out.reserve(v.items.size());
    for (const auto& item : v.items) {
        Read<T> r = element(item);
        if (!r) {
            r.error().set_span_if_unset(item.span);
            return std::unexpected(std::move(r.error()));
        }
        out.push_back(std::move(*r));
    }
    return out;
}

// The shape of a record: its type name, its keys in declared order (an array element is read
// by position in this order), and whether unknown keys are refused.
struct RecordShape {
    std::string_view type_name;  // "ButtonEntry" → expected "struct ButtonEntry"
    std::span<const std::string_view> fields;
    bool refuse_unknown = false;
    std::span<const std::size_t> required = {};  // indexes into `fields`
    std::string_view expecting = {};             // for "invalid length {}, expected {}"
};

using FieldReader = std::function<Read<void>(std::size_t field, const Value& v)>;

// Reads a table key by key (ascending key order) or an array by position, calling `field`
// for each known key; other kinds fail with "struct {type_name}". A date-time counts as a
// table holding only the date-time marker key.
Read<void> read_record(const Value& v, const RecordShape& shape, const FieldReader& field);

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`": how unknown-field failures list the keys.
std::string expected_fields(std::span<const std::string_view> fields);

}  // namespace zorvik::toml
