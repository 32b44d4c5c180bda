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

}  // namespace zorvik::shell
