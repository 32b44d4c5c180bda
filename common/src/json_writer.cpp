#include "zorvik/common/json_writer.h"

#include <cmath>
#include <iterator>
#include <fmt/format.h>

#include "zorvik/common/text.h"

namespace zorvik {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Escapes one valid UTF-8 text; runs of plain bytes are copied whole.
void append_escaped(std::string& out, std::string_view s) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default: {
                const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xf]};
                out.append(esc, 6);
            }
        }
    }
    out.append(s.data() + run, s.size() - run);
}

// fmt's "{}" gives the shortest digits that read back at the value's own width.
template <typename F>
void append_float(std::string& out, F v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    fmt::format_to(std::back_inserter(out), "{}", v);
}

template <typename F>
void append_float_point(std::string& out, F v) {
    const std::size_t start = out.size();
    append_float(out, v);
    if (!std::isfinite(v)) return;
    if (out.find_first_of(".eE", start) == std::string::npos) out += ".0";
}

}  // namespace

void json_append_string(std::string& out, std::string_view s) {
    out += '"';
    if (is_valid_utf8(s)) {
        append_escaped(out, s);
    } else {
        append_escaped(out, to_valid_utf8(s));
    }
    out += '"';
}

void json_append_f32(std::string& out, float v) { append_float(out, v); }
void json_append_f64(std::string& out, double v) { append_float(out, v); }
void json_append_f32_point(std::string& out, float v) { append_float_point(out, v); }
void json_append_f64_point(std::string& out, double v) { append_float_point(out, v); }

JsonWriter::JsonWriter(std::string& out, JsonForm form) : out_(out), form_(form) {}

bool JsonWriter::has_value(std::size_t level) const {
    return level < kInline ? inline_flags_[level] : deep_flags_[level - kInline];
}

void JsonWriter::set_has_value(std::size_t level, bool v) {
    if (level < kInline) {
        inline_flags_[level] = v;
        return;
    }
    if (deep_flags_.size() <= level - kInline) deep_flags_.resize(level - kInline + 1);
    deep_flags_[level - kInline] = v;
}

void JsonWriter::newline_indent(std::size_t levels) {
    out_ += '\n';
    out_.append(levels * 2, ' ');
}

// Separator and, in the indented form, line break and indent before a member or item.
void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (depth_ == 0) return;
    const std::size_t level = depth_ - 1;
    if (has_value(level)) out_ += ',';
    set_has_value(level, true);
    if (form_ == JsonForm::Indented) newline_indent(depth_);
}

void JsonWriter::open(char c) {
    before_value();
    out_ += c;
    set_has_value(depth_, false);
    ++depth_;
}

void JsonWriter::close(char c) {
    if (depth_ == 0) return;
    --depth_;
    if (form_ == JsonForm::Indented && has_value(depth_)) newline_indent(depth_);
    out_ += c;
}

JsonWriter& JsonWriter::begin_object() {
    open('{');
    return *this;
}
JsonWriter& JsonWriter::end_object() {
    close('}');
    return *this;
}
JsonWriter& JsonWriter::begin_array() {
    open('[');
    return *this;
}
JsonWriter& JsonWriter::end_array() {
    close(']');
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view k) {
    before_value();
    json_append_string(out_, k);
    out_ += form_ == JsonForm::Indented ? ": " : ":";
    after_key_ = true;
    return *this;
}

JsonWriter& JsonWriter::str(std::string_view v) {
    before_value();
    json_append_string(out_, v);
    return *this;
}

JsonWriter& JsonWriter::boolean(bool v) {
    before_value();
    out_ += v ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::u64(std::uint64_t v) {
    before_value();
    fmt::format_int f(v);
    out_.append(f.data(), f.size());
    return *this;
}

JsonWriter& JsonWriter::i64(std::int64_t v) {
    before_value();
    fmt::format_int f(v);
    out_.append(f.data(), f.size());
    return *this;
}

JsonWriter& JsonWriter::f32(float v) {
    before_value();
    json_append_f32(out_, v);
    return *this;
}

JsonWriter& JsonWriter::f64(double v) {
    before_value();
    json_append_f64(out_, v);
    return *this;
}

JsonWriter& JsonWriter::f32_point(float v) {
    before_value();
    json_append_f32_point(out_, v);
    return *this;
}

JsonWriter& JsonWriter::f64_point(double v) {
    before_value();
    json_append_f64_point(out_, v);
    return *this;
}

JsonWriter& JsonWriter::null() {
    before_value();
    out_ += "null";
    return *this;
}

JsonWriter& JsonWriter::str_list(const std::vector<std::string>& items) {
    begin_array();
    for (const auto& s : items) str(s);
    return end_array();
}

void json_str_array(std::string& out, const std::vector<std::string>& items) { JsonWriter(out).str_list(items); }

}  // namespace zorvik
