#include "zorvik/common/json_members.h"

#include <fmt/format.h>

#include <limits>

namespace zorvik::json {

namespace {
ParseError data(std::string message) { return ParseError{Category::Data, 0, 0, std::move(message)}; }

// What was found, for the wrong-type and out-of-range messages. Texts are not quoted: a
// message never carries the user's data.
std::string found(const Value& v) {
    if (v.is_null()) return "null";
    if (const bool* b = v.as_bool()) return fmt::format("boolean `{}`", *b);
    if (const auto* u = v.as_unsigned()) return fmt::format("integer `{}`", *u);
    if (const auto* s = v.as_signed()) return fmt::format("integer `{}`", *s);
    if (const double* d = v.as_float()) return fmt::format("floating point `{}`", *d);
    if (v.as_string()) return "a string";
    if (v.as_array()) return "a sequence";
    return "a map";
}
}  // namespace

ParseError unknown_variant_error(std::string_view name, std::span<const std::string_view> expected) {
    if (expected.empty()) return data(fmt::format("unknown variant `{}`, there are no variants", name));
    std::string list;
    if (expected.size() == 1) {
        list = fmt::format("`{}`", expected[0]);
    } else if (expected.size() == 2) {
        list = fmt::format("`{}` or `{}`", expected[0], expected[1]);
    } else {
        list = "one of ";
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (i) list += ", ";
            list += fmt::format("`{}`", expected[i]);
        }
    }
    return data(fmt::format("unknown variant `{}`, expected {}", name, list));
}

ParseError invalid_length_error(std::size_t count, std::string_view expected) {
    return data(fmt::format("invalid length {}, expected {}", count, expected));
}

std::string elements_in_sequence(std::size_t n) {
    return n == 1 ? std::string("1 element in sequence") : fmt::format("{} elements in sequence", n);
}

ParseError missing_field_error(std::string_view key) { return data(fmt::format("missing field `{}`", key)); }
ParseError duplicate_field_error(std::string_view key) { return data(fmt::format("duplicate field `{}`", key)); }

ParseError invalid_type_error(const Value& v, std::string_view expected) {
    return data(fmt::format("invalid type: {}, expected {}", found(v), expected));
}

ParseError invalid_value_error(const Value& v, std::string_view expected) {
    return data(fmt::format("invalid value: {}, expected {}", found(v), expected));
}

ParseResult<std::string> content_to_string(const Value& v) {
    if (const std::string* s = v.as_string()) return *s;
    return std::unexpected(invalid_type_error(v, "a string"));
}

ParseResult<std::optional<std::string>> read_optional_string(const Value& v) {
    if (v.is_null()) return std::optional<std::string>{};
    auto s = content_to_string(v);
    if (!s) return std::unexpected(std::move(s.error()));
    return std::optional<std::string>(std::move(*s));
}

ParseResult<bool> read_bool(const Value& v) {
    if (const bool* b = v.as_bool()) return *b;
    return std::unexpected(invalid_type_error(v, "a boolean"));
}

ParseResult<std::optional<bool>> read_optional_bool(const Value& v) {
    if (v.is_null()) return std::optional<bool>{};
    auto b = read_bool(v);
    if (!b) return std::unexpected(std::move(b.error()));
    return std::optional<bool>(*b);
}

ParseResult<std::uint64_t> read_u64(const Value& v) {
    if (const auto* u = v.as_unsigned()) return *u;
    if (v.as_signed()) return std::unexpected(invalid_value_error(v, "an unsigned 64-bit integer"));
    return std::unexpected(invalid_type_error(v, "an unsigned 64-bit integer"));
}

ParseResult<double> read_f64(const Value& v) {
    if (const auto* u = v.as_unsigned()) return static_cast<double>(*u);
    if (const auto* i = v.as_signed()) return static_cast<double>(*i);
    if (const auto* f = v.as_float()) return *f;
    return std::unexpected(invalid_type_error(v, "f64"));
}

ParseResult<std::optional<std::uint64_t>> read_optional_u64(const Value& v) {
    if (v.is_null()) return std::optional<std::uint64_t>{};
    auto u = read_u64(v);
    if (!u) return std::unexpected(std::move(u.error()));
    return std::optional<std::uint64_t>(*u);
}

ParseResult<std::uint32_t> read_u32(const Value& v) {
    if (const auto* u = v.as_unsigned()) {
        if (*u > std::numeric_limits<std::uint32_t>::max())
            return std::unexpected(invalid_value_error(v, "an unsigned 32-bit integer"));
        return static_cast<std::uint32_t>(*u);
    }
    if (v.as_signed()) return std::unexpected(invalid_value_error(v, "an unsigned 32-bit integer"));
    return std::unexpected(invalid_type_error(v, "an unsigned 32-bit integer"));
}

ParseResult<std::optional<std::uint32_t>> read_optional_u32(const Value& v) {
    if (v.is_null()) return std::optional<std::uint32_t>{};
    auto u = read_u32(v);
    if (!u) return std::unexpected(std::move(u.error()));
    return std::optional<std::uint32_t>(*u);
}

ParseResult<std::vector<std::string>> read_string_list(const Value& v) {
    return read_list<std::string>(v, content_to_string);
}

ParseResult<std::optional<std::vector<std::string>>> read_optional_string_list(const Value& v) {
    if (v.is_null()) return std::optional<std::vector<std::string>>{};
    auto l = read_string_list(v);
    if (!l) return std::unexpected(std::move(l.error()));
    return std::optional<std::vector<std::string>>(std::move(*l));
}

ParseResult<std::map<std::string, std::string>> read_string_map(const Value& v) {
    const Object* members = v.as_object();
    if (!members) return std::unexpected(invalid_type_error(v, "a map of strings"));
    std::map<std::string, std::string> out;
    for (const auto& [key, value] : *members) {
        auto s = content_to_string(value);
        if (!s) return std::unexpected(std::move(s.error()));
        out.insert_or_assign(key, std::move(*s));
    }
    return out;
}

ParseResult<std::optional<std::map<std::string, std::string>>> read_optional_string_map(const Value& v) {
    if (v.is_null()) return std::optional<std::map<std::string, std::string>>{};
    auto m = read_string_map(v);
    if (!m) return std::unexpected(std::move(m.error()));
    return std::optional<std::map<std::string, std::string>>(std::move(*m));
}

ParseResult<std::size_t> variant_index(std::string_view name, std::span<const std::string_view> names) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return i;
    return std::unexpected(unknown_variant_error(name, names));
}

ParseResult<std::size_t> read_enum(const Value& v, std::span<const std::string_view> names) {
    if (const std::string* s = v.as_string()) return variant_index(*s, names);
    if (const Object* members = v.as_object()) {
        if (members->size() != 1) return std::unexpected(invalid_value_error(v, "a map with a single key"));
        const auto& [key, inner] = members->front();
        auto index = variant_index(key, names);
        if (!index) return index;
        const Object* inner_members = inner.as_object();
        if (!inner.is_null() && !(inner_members && inner_members->empty()))
            return std::unexpected(invalid_type_error(inner, "a unit variant"));
        return index;
    }
    return std::unexpected(invalid_type_error(v, "a string or a map with a single key"));
}

}  // namespace zorvik::json
