#include "zorvik/common/toml_read.h"

#include <charconv>
#include <cmath>
#include <fmt/format.h>

#include "zorvik/common/text.h"

namespace zorvik::toml {

std::string float_found_text(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    char buf[400];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    std::string s = ec == std::errc() ? std::string(buf, end) : fmt::format("{}", d);
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
}

std::string found_string(std::string_view s) {
    std::string out = "\"";
    std::size_t i = 0;
    while (i < s.size()) {
        const char32_t c = next_scalar(s, i);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            default:
                if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
                    out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
                else
                    append_utf8(out, c);
        }
    }
    out += '"';
    return out;
}

Read<std::string> found_text(const Value& v) {
    switch (v.kind) {
        case Kind::String: return "string " + found_string(v.text);
        case Kind::Boolean: return fmt::format("boolean `{}`", v.text);
        case Kind::Integer: {
            auto n = to_integer(v.text);
            if (!n) return std::unexpected(std::move(n.error()));
            const char* suffix = n->cls == IntClass::I128 ? " as i128" : n->cls == IntClass::U128 ? " as u128" : "";
            return fmt::format("integer `{}`{}", n->decimal(), suffix);
        }
        case Kind::Float: {
            auto d = to_float(v.text);
            if (!d) return std::unexpected(std::move(d.error()));
            return fmt::format("floating point `{}`", float_found_text(*d));
        }
        case Kind::Array: return std::string("sequence");
        case Kind::DateTime:
        case Kind::Table: return std::string("map");
    }
    return std::string("map");
}

TomlError invalid_type(const Value& v, std::string_view expected) {
    auto found = found_text(v);
    if (!found) return std::move(found.error());
    return TomlError(fmt::format("invalid type: {}, expected {}", *found, expected));
}

Read<std::string> read_string(const Value& v) {
    if (v.kind != Kind::String) return std::unexpected(invalid_type(v, "a string"));
    return v.text;
}

Read<bool> read_bool(const Value& v) {
    if (v.kind != Kind::Boolean) return std::unexpected(invalid_type(v, "a boolean"));
    return v.text == "true";
}

Read<std::uint64_t> read_u64(const Value& v) {
    if (v.kind != Kind::Integer) return std::unexpected(invalid_type(v, "u64"));
    auto n = to_integer(v.text);
    if (!n) return std::unexpected(std::move(n.error()));
    if (n->cls == IntClass::I64 && n->negative)
        return std::unexpected(TomlError(fmt::format("invalid value: integer `{}`, expected u64", n->decimal())));
    if (n->cls == IntClass::I64 || n->cls == IntClass::U64) return static_cast<std::uint64_t>(n->magnitude);
    return std::unexpected(invalid_type(v, "u64"));
}

Read<std::vector<std::string>> read_string_list(const Value& v) { return read_list<std::string>(v, read_string); }

Read<std::map<std::string, std::string>> read_string_map(const Value& v) {
    std::map<std::string, std::string> out;
    if (v.kind == Kind::DateTime) {
        out.emplace(std::string(kDateTimeMarker), v.text);
        return out;
    }
    if (v.kind != Kind::Table) return std::unexpected(invalid_type(v, "a map"));
    for (const auto& e : v.entries) {
        auto s = read_keyed(e, read_string);
        if (!s) return std::unexpected(std::move(s.error()));
        out.emplace(e.key, std::move(*s));
    }
    return out;
}

Read<void> walk_ignored(const Value& v) {
    switch (v.kind) {
        case Kind::Integer: {
            auto n = to_integer(v.text);
            if (!n) return std::unexpected(std::move(n.error()));
            return {};
        }
        case Kind::Float: {
            auto d = to_float(v.text);
            if (!d) return std::unexpected(std::move(d.error()));
            return {};
        }
        case Kind::Array:
            for (const auto& item : v.items) {
                auto r = walk_ignored(item);
                if (!r) {
                    r.error().set_span_if_unset(item.span);
                    return r;
                }
            }
            return {};
        case Kind::Table:
            for (const auto& e : v.entries) {
                auto r = read_keyed(e, walk_ignored);
                if (!r) return r;
            }
            return {};
        default: return {};
    }
}

std::string expected_fields(std::span<const std::string_view> fields) {
    if (fields.empty()) return "there are no fields";
    if (fields.size() == 1) return fmt::format("`{}`", fields[0]);
    if (fields.size() == 2) return fmt::format("`{}` or `{}`", fields[0], fields[1]);
    std::string out = "one of ";
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (k) out += ", ";
        out += fmt::format("`{}`", fields[k]);
    }
    return out;
}

namespace {

std::size_t field_index(const RecordShape& shape, std::string_view key) {
    for (std::size_t k = 0; k < shape.fields.size(); ++k)
        if (shape.fields[k] == key) return k;
    return shape.fields.size();
}

TomlError unknown_field(const RecordShape& shape, std::string_view key) {
    return TomlError(fmt::format("unknown field `{}`, expected {}", key, expected_fields(shape.fields)));
}

}  // namespace

Read<void> read_record(const Value& v, const RecordShape& shape, const FieldReader& field) {
    std::vector<bool> seen(shape.fields.size(), false);
    if (v.kind == Kind::DateTime) {
        // A date-time is a table whose only key is the marker, which no record knows.
        if (shape.refuse_unknown) return std::unexpected(unknown_field(shape, kDateTimeMarker));
    } else if (v.kind == Kind::Table) {
        for (const auto& e : v.entries) {
            const std::size_t k = field_index(shape, e.key);
            if (k == shape.fields.size()) {
                if (shape.refuse_unknown) {
                    TomlError err = unknown_field(shape, e.key);
                    err.set_span(e.key_span);
                    return std::unexpected(std::move(err));
                }
                auto r = read_keyed(e, walk_ignored);
                if (!r) return r;
                continue;
            }
            auto r = read_keyed(e, [&](const Value& value) { return field(k, value); });
            if (!r) return r;
            seen[k] = true;
        }
        for (std::size_t k : shape.required)
            if (!seen[k]) return std::unexpected(TomlError(fmt::format("missing field `{}`", shape.fields[k])));
    } else if (v.kind == Kind::Array) {
        const std::size_t n = std::min(v.items.size(), shape.fields.size());
        for (std::size_t k = 0; k < n; ++k) {
            auto r = field(k, v.items[k]);
            if (!r) {
                r.error().set_span_if_unset(v.items[k].span);
                return r;
            }
            seen[k] = true;
        }
        for (std::size_t k : shape.required)
            if (!seen[k])
                return std::unexpected(
                    TomlError(fmt::format("invalid length {}, expected {}", v.items.size(), shape.expecting)));
    } else {
        return std::unexpected(invalid_type(v, fmt::format("struct {}", shape.type_name)));
    }
    return {};
}

}  // namespace zorvik::toml
