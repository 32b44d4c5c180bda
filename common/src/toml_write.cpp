#include "zorvik/common/toml_write.h"

#include <fmt/format.h>

namespace zorvik::toml {
namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool is_bare_key(std::string_view k) {
    if (k.empty()) return false;
    for (char c : k)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}

}  // namespace

std::string basic_string(std::string_view s) {
    std::string out = "\"";
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (is_control(c))
                    out += fmt::format("\\u{:04X}", static_cast<unsigned>(c));
                else
                    out += ch;
        }
    }
    out += '"';
    return out;
}

std::string plain_string(std::string_view s) {
    bool basic = true, literal = true;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\' || (is_control(c) && c != '\t')) basic = false;
        if (c == '\'' || (is_control(c) && c != '\t')) literal = false;
    }
    if (!basic && !literal) return basic_string(s);
    const char quote = basic ? '"' : '\'';
    std::string out;
    out.reserve(s.size() + 2);
    out.push_back(quote);
    out.append(s);
    out.push_back(quote);
    return out;
}

std::string key_text(std::string_view key) { return is_bare_key(key) ? std::string(key) : basic_string(key); }

}  // namespace zorvik::toml
