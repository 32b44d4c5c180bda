#pragma once
// Typed reading of records out of read JSON values (json_reader.h).
//
// A record is described by a table of fields, each with its key, whether it is required,
// and a reader that stores the value:
//     struct Note { std::optional<std::string> path; std::string text; };
//     constexpr json::Field<Note> note_fields[] = {
//         json::field<&Note::path, json::read_optional_string>("path"),
//         json::field<&Note::text, json::content_to_string>("text", json::Presence::Required),
//     };
//     auto note = json::read_record<Note>(value, note_fields, "struct Note with 2 elements");
// Object form: keys compared exactly, unknown keys skipped, a key given twice refused, a
// missing required field refused. Array form: the fields by position; trailing fields may be
// left off only after the last required one. An Optional field that is absent keeps the value
// the record was initialised with (none, or its default). Every refusal here is a Data error
// without position.
#include "zorvik/common/json_reader.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik::json {

// The fixed message texts.
// "unknown variant `x`, expected `a`" / "`a` or `b`" / "one of `a`, `b`, `c`";
// "unknown variant `x`, there are no variants" for an empty list.
ParseError unknown_variant_error(std::string_view name, std::span<const std::string_view> expected);
// "invalid length N, expected {expected}".
ParseError invalid_length_error(std::size_t count, std::string_view expected);
// "N elements in sequence", or "1 element in sequence".
std::string elements_in_sequence(std::size_t n);
// "missing field `key`", "duplicate field `key`".
ParseError missing_field_error(std::string_view key);
ParseError duplicate_field_error(std::string_view key);
// A value of the wrong JSON type, or of the right type but out of range.
ParseError invalid_type_error(const Value& found, std::string_view expected);
ParseError invalid_value_error(const Value& found, std::string_view expected);

// Value readers, one per member type.
ParseResult<std::string> content_to_string(const Value& v);
ParseResult<std::optional<std::string>> read_optional_string(const Value& v);
ParseResult<bool> read_bool(const Value& v);
ParseResult<std::optional<bool>> read_optional_bool(const Value& v);
ParseResult<std::uint32_t> read_u32(const Value& v);
ParseResult<std::optional<std::uint32_t>> read_optional_u32(const Value& v);
ParseResult<std::uint64_t> read_u64(const Value& v);
// Any JSON number as a 64-bit float.
ParseResult<double> read_f64(const Value& v);
ParseResult<std::optional<std::uint64_t>> read_optional_u64(const Value& v);
ParseResult<std::vector<std::string>> read_string_list(const Value& v);
ParseResult<std::optional<std::vector<std::string>>> read_optional_string_list(const Value& v);
// A later value of a repeated key replaces the earlier one.
ParseResult<std::map<std::string, std::string>> read_string_map(const Value& v);
ParseResult<std::optional<std::map<std::string, std::string>>> read_optional_string_map(const Value& v);

// Index of `name` among `names` (compared exactly), or the unknown-variant error.
ParseResult<std::size_t> variant_index(std::string_view name, std::span<const std::string_view> names);
// An enumerated value: its name as a string, or an object whose only member is keyed by the
// name and holds null or an empty object. Returns the index into `names`.
ParseResult<std::size_t> read_enum(const Value& v, std::span<const std::string_view> names);

// A list whose items are each read by `read_item`; the first refused item refuses the list.
template <typename T, typename F>
ParseResult<std::vector<T>> read_list(const Value& v, F&& read_item) {
    const Array* items = v.as_array();
    if (!items) return std::unexpected(invalid_type_error(v, "a sequence"));
    std::vector<T> out;
    out.reserve(items->size());
    for (const Value& item : *items) {
        auto r = read_item(item);
        if (!r) return std::unexpected(std::move(r.error()));
        out.push_back(std::move(*r));
    }
    return out;
}

// ---- records ----

enum class Presence { Required, Optional };

template <typename R>
struct Field {
    std::string_view key;
    Presence presence;
    ParseResult<void> (*read)(const Value&, R&);
};

namespace detail {
template <typename M>
struct member_of;
template <typename C, typename T>
struct member_of<T C::*> {
    using record = C;
    using type = T;
};
}  // namespace detail

// A field stored through a member pointer by a reader function returning ParseResult<T>.
template <auto Ptr, auto Read>
constexpr Field<typename detail::member_of<decltype(Ptr)>::record> field(std::string_view key,
                                                                         Presence presence = Presence::Optional) {
    using R = typename detail::member_of<decltype(Ptr)>::record;
    return {key, presence, [](const Value& v, R& r) -> ParseResult<void> {
                auto x = Read(v);
                if (!x) return std::unexpected(std::move(x.error()));
                r.*Ptr = std::move(*x);
                return {};
            }};
}

// Object form: walks the members once, in order.
template <typename R>
ParseResult<void> read_fields(std::span<const Member> members, std::span<const Field<R>> fields, R& out) {
    std::uint64_t seen = 0;
    for (const auto& [key, value] : members) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].key != key) continue;
            if (seen & (std::uint64_t{1} << i)) return std::unexpected(duplicate_field_error(key));
            seen |= std::uint64_t{1} << i;
            if (auto r = fields[i].read(value, out); !r) return r;
            break;
        }
    }
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].presence == Presence::Required && !(seen & (std::uint64_t{1} << i)))
            return std::unexpected(missing_field_error(fields[i].key));
    return {};
}

// Array form: the elements are the fields in order. `too_few` describes the record for an
// array that stops before its last required field.
template <typename R>
ParseResult<void> read_fields_seq(std::span<const Value> elements, std::span<const Field<R>> fields,
                                  std::string_view too_few, R& out) {
    if (elements.size() > fields.size())
        return std::unexpected(invalid_length_error(elements.size(), elements_in_sequence(fields.size())));
    std::size_t needed = 0;
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].presence == Presence::Required) needed = i + 1;
    if (elements.size() < needed) return std::unexpected(invalid_length_error(elements.size(), too_few));
    for (std::size_t i = 0; i < elements.size(); ++i)
        if (auto r = fields[i].read(elements[i], out); !r) return r;
    return {};
}

// A record given as an object or an array; `out` starts with the defaults.
template <typename R>
ParseResult<R> read_record(const Value& v, std::span<const Field<R>> fields, std::string_view too_few, R out = R{}) {
    if (const Object* members = v.as_object()) {
        if (auto r = read_fields<R>(*members, fields, out); !r) return std::unexpected(std::move(r.error()));
        return out;
    }
    if (const Array* elements = v.as_array()) {
        if (auto r = read_fields_seq<R>(*elements, fields, too_few, out); !r)
            return std::unexpected(std::move(r.error()));
        return out;
    }
    return std::unexpected(invalid_type_error(v, too_few));
}

}  // namespace zorvik::json
