#include "shell/json_text.h"

#include <fmt/format.h>

#include "zorvik/common/json_writer.h"
#include "zorvik/common/text.h"

namespace zorvik::shell {

std::string json_quoted(std::string_view s) {
    std::string out;
    json_append_string(out, s);
    return out;
}

void append_json_text(std::string& out, const json::Value& v) {
    if (v.is_null()) {
        out += "null";
    } else if (const bool* b = v.as_bool()) {
        out += *b ? "true" : "false";
    } else if (const auto* u = v.as_unsigned()) {
        out += std::to_string(*u);
    } else if (const auto* s = v.as_signed()) {
        out += std::to_string(*s);
    } else if (const double* d = v.as_float()) {
        json_append_f64(out, *d);
    } else if (const std::string* str = v.as_string()) {
        json_append_string(out, *str);
    } else if (const json::Array* a = v.as_array()) {
        out.push_back('[');
        for (std::size_t i = 0; i < a->size(); ++i) {
            if (i) out.push_back(',');
            append_json_text(out, (*a)[i]);
        }
        out.push_back(']');
    } else if (const json::Object* o = v.as_object()) {
        out.push_back('{');
        for (std::size_t i = 0; i < o->size(); ++i) {
            if (i) out.push_back(',');
            json_append_string(out, (*o)[i].first);
            out.push_back(':');
            append_json_text(out, (*o)[i].second);
        }
        out.push_back('}');
    }
}

std::string json_text(const json::Value& v) {
    std::string out;
    append_json_text(out, v);
    return out;
}

namespace {

// The value of a \u escape at `at` (which points at the backslash), or -1.
long escape_at(std::string_view s, std::size_t at) {
    if (at + 6 > s.size() || s[at] != '\\' || s[at + 1] != 'u') return -1;
    long v = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const char c = s[i];
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

}  // namespace

std::string mask_lone_surrogates(std::string_view json) {
    std::string out;
    out.reserve(json.size());
    std::size_t i = 0;
    while (i < json.size()) {
        if (json[i] != '\\' || i + 1 >= json.size()) {
            out += json[i++];
            continue;
        }
        const long v = escape_at(json, i);
        const bool high = v >= 0xD800 && v <= 0xDBFF, low = v >= 0xDC00 && v <= 0xDFFF;
        if (high) {
            const long next = escape_at(json, i + 6);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                out.append(json.substr(i, 12));
                i += 12;
                continue;
            }
        }
        if (high || low) {
            out += "\\ufffd";
            i += 6;
            continue;
        }
        out.append(json.substr(i, 2));  // any other escape, kept whole
        i += 2;
    }
    return out;
}

}  // namespace zorvik::shell
