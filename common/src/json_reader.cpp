#include "zorvik/common/json_reader.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "zorvik/common/text.h"

namespace zorvik::json {

std::string_view category_name(Category c) {
    switch (c) {
        case Category::Io: return "Io";
        case Category::Syntax: return "Syntax";
        case Category::Data: return "Data";
        case Category::Eof: return "Eof";
    }
    return "Data";
}

std::unexpected<ParseError> data_error(std::string message) {
    return std::unexpected(ParseError{Category::Data, 0, 0, std::move(message)});
}

const Value* Value::find_last(std::string_view key) const {
    const Object* members = as_object();
    if (!members) return nullptr;
    for (auto it = members->rbegin(); it != members->rend(); ++it)
        if (it->first == key) return &it->second;
    return nullptr;
}

ParseError Reader::error_at(Category c, std::size_t offset, std::string message) const {
    if (offset > text_.size()) offset = text_.size();
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text_[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return ParseError{c, line, offset - line_start, std::move(message)};
}

ParseError Reader::error_at_byte(std::size_t offset, std::string message) const {
    if (offset >= text_.size()) return error_at(Category::Eof, text_.size(), "unexpected end of input");
    return error_at(Category::Syntax, offset + 1, std::move(message));
}

namespace {
bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
}  // namespace

void Reader::skip_ws() {
    while (pos_ < text_.size() && is_ws(text_[pos_])) ++pos_;
}

ParseResult<Value> Reader::read_value() {
    skip_ws();
    return read_any();
}

ParseResult<void> Reader::expect_end() {
    skip_ws();
    if (!at_end()) return std::unexpected(error_at_byte(pos_, "trailing characters after the value"));
    return {};
}

ParseResult<void> Reader::consume_open(char c) {
    if (peek() != c) return std::unexpected(error_at_byte(pos_, fmt::format("expected `{}`", c)));
    if (depth_ >= max_depth)
        return std::unexpected(error_at(Category::Syntax, pos_ + 1, "nesting deeper than 127 levels"));
    ++depth_;
    ++pos_;
    return {};
}

ParseResult<void> Reader::enter_object() { return consume_open('{'); }
ParseResult<void> Reader::enter_array() { return consume_open('['); }

ParseResult<std::optional<std::string>> Reader::next_key(bool& first) {
    skip_ws();
    if (peek() == '}') {
        ++pos_;
        --depth_;
        return std::optional<std::string>{};
    }
    if (!first) {
        if (peek() != ',') return std::unexpected(error_at_byte(pos_, "expected `,` or `}` after a member"));
        ++pos_;
        skip_ws();
        if (peek() == '}') return std::unexpected(error_at_byte(pos_, "trailing comma in an object"));
    }
    first = false;
    if (peek() != '"') return std::unexpected(error_at_byte(pos_, "object key must be a string"));
    auto key = read_string_body();
    if (!key) return std::unexpected(std::move(key.error()));
    return std::optional<std::string>(std::move(*key));
}

ParseResult<void> Reader::expect_colon() {
    skip_ws();
    if (peek() != ':') return std::unexpected(error_at_byte(pos_, "expected `:` after an object key"));
    ++pos_;
    return {};
}

ParseResult<bool> Reader::next_element(bool& first) {
    skip_ws();
    if (peek() == ']') {
        ++pos_;
        --depth_;
        return false;
    }
    if (!first) {
        if (peek() != ',') return std::unexpected(error_at_byte(pos_, "expected `,` or `]` after an element"));
        ++pos_;
        skip_ws();
        if (peek() == ']') return std::unexpected(error_at_byte(pos_, "trailing comma in an array"));
    }
    first = false;
    return true;
}

ParseResult<Value> Reader::read_any() {
    Value v;
    v.begin = pos_;
    const int c = peek();
    switch (c) {
        case -1:
            return std::unexpected(error_at(Category::Eof, text_.size(), "unexpected end of input, expected a value"));
        case '{': {
            if (auto r = enter_object(); !r) return std::unexpected(std::move(r.error()));
            Object members;
            bool first = true;
            for (;;) {
                auto key = next_key(first);
                if (!key) return std::unexpected(std::move(key.error()));
                if (!*key) break;
                if (auto r = expect_colon(); !r) return std::unexpected(std::move(r.error()));
                auto value = read_value();
                if (!value) return value;
                members.emplace_back(std::move(**key), std::move(*value));
            }
            v.data = std::move(members);
            break;
        }
        case '[': {
            if (auto r = enter_array(); !r) return std::unexpected(std::move(r.error()));
            Array elements;
            bool first = true;
            for (;;) {
                auto more = next_element(first);
                if (!more) return std::unexpected(std::move(more.error()));
                if (!*more) break;
                auto value = read_value();
                if (!value) return value;
                elements.push_back(std::move(*value));
            }
            v.data = std::move(elements);
            break;
        }
        case '"': {
            auto s = read_string_body();
            if (!s) return std::unexpected(std::move(s.error()));
            v.data = std::move(*s);
            break;
        }
        case 't':
            if (auto r = read_literal("true"); !r) return std::unexpected(std::move(r.error()));
            v.data = true;
            break;
        case 'f':
            if (auto r = read_literal("false"); !r) return std::unexpected(std::move(r.error()));
            v.data = false;
            break;
        case 'n':
            if (auto r = read_literal("null"); !r) return std::unexpected(std::move(r.error()));
            v.data = Null{};
            break;
        default:
            if (c == '-' || is_digit(c)) {
                auto n = read_number();
                if (n) n->begin = v.begin;
                return n;
            }
            return std::unexpected(error_at_byte(pos_, "expected a value"));
    }
    v.end = pos_;
    return v;
}

ParseResult<void> Reader::read_literal(std::string_view word) {
    for (char w : word) {
        if (at_end())
            return std::unexpected(error_at(Category::Eof, text_.size(), "unexpected end of input in a literal"));
        if (text_[pos_] != w) return std::unexpected(error_at_byte(pos_, fmt::format("expected `{}`", word)));
        ++pos_;
    }
    return {};
}

ParseResult<std::uint32_t> Reader::read_hex4() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        if (at_end())
            return std::unexpected(error_at(Category::Eof, text_.size(), "unexpected end of input in an escape"));
        const char c = text_[pos_];
        std::uint32_t d;
        if (c >= '0' && c <= '9')
            d = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = static_cast<std::uint32_t>(c - 'A' + 10);
        else
            return std::unexpected(error_at_byte(pos_, "invalid hex digit in a \\u escape"));
        v = v * 16 + d;
        ++pos_;
    }
    return v;
}

ParseResult<std::string> Reader::read_string_body() {
    ++pos_;  // opening quote
    std::string out;
    const std::size_t n = text_.size();
    for (;;) {
        // Plain run: copied in one piece.
        std::size_t run = pos_;
        while (run < n) {
            const auto b = static_cast<unsigned char>(text_[run]);
            if (b == '"' || b == '\\' || b < 0x20 || b >= 0x80) break;
            ++run;
        }
        out.append(text_.data() + pos_, run - pos_);
        pos_ = run;
        if (pos_ >= n) return std::unexpected(error_at(Category::Eof, n, "unexpected end of input in a string"));
        const auto b = static_cast<unsigned char>(text_[pos_]);
        if (b == '"') {
            ++pos_;
            return out;
        }
        if (b < 0x20) return std::unexpected(error_at_byte(pos_, "control character in a string"));
        if (b >= 0x80) {
            // One UTF-8 sequence, checked for shortest form, surrogates and range.
            std::size_t len;
            unsigned char lo = 0x80, hi = 0xBF;
            if (b >= 0xC2 && b <= 0xDF)
                len = 2;
            else if (b >= 0xE0 && b <= 0xEF) {
                len = 3;
                if (b == 0xE0) lo = 0xA0;
                if (b == 0xED) hi = 0x9F;
            } else if (b >= 0xF0 && b <= 0xF4) {
                len = 4;
                if (b == 0xF0) lo = 0x90;
                if (b == 0xF4) hi = 0x8F;
            } else {
                return std::unexpected(error_at_byte(pos_, "invalid UTF-8 in a string"));
            }
            for (std::size_t k = 1; k < len; ++k) {
                if (pos_ + k >= n)
                    return std::unexpected(error_at(Category::Eof, n, "unexpected end of input in a string"));
                const auto cb = static_cast<unsigned char>(text_[pos_ + k]);
                const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
                if (cb < l || cb > h) return std::unexpected(error_at_byte(pos_ + k, "invalid UTF-8 in a string"));
            }
            out.append(text_.data() + pos_, len);
            pos_ += len;
            continue;
        }
        // Escape.
        ++pos_;
        if (pos_ >= n) return std::unexpected(error_at(Category::Eof, n, "unexpected end of input in a string"));
        const char e = text_[pos_];
        switch (e) {
            case '"':
                out.push_back('"');
                ++pos_;
                break;
            case '\\':
                out.push_back('\\');
                ++pos_;
                break;
            case '/':
                out.push_back('/');
                ++pos_;
                break;
            case 'b':
                out.push_back('\b');
                ++pos_;
                break;
            case 'f':
                out.push_back('\f');
                ++pos_;
                break;
            case 'n':
                out.push_back('\n');
                ++pos_;
                break;
            case 'r':
                out.push_back('\r');
                ++pos_;
                break;
            case 't':
                out.push_back('\t');
                ++pos_;
                break;
            case 'u': {
                ++pos_;
                auto cp = read_hex4();
                if (!cp) return std::unexpected(std::move(cp.error()));
                std::uint32_t c = *cp;
                if (c >= 0xDC00 && c <= 0xDFFF)
                    return std::unexpected(error_at(Category::Syntax, pos_, "lone trailing surrogate in a \\u escape"));
                if (c >= 0xD800 && c <= 0xDBFF) {
                    if (pos_ >= n)
                        return std::unexpected(error_at(Category::Eof, n, "unexpected end of input in a string"));
                    if (text_[pos_] != '\\')
                        return std::unexpected(error_at_byte(pos_, "lone leading surrogate in a \\u escape"));
                    ++pos_;
                    if (pos_ >= n)
                        return std::unexpected(error_at(Category::Eof, n, "unexpected end of input in a string"));
                    if (text_[pos_] != 'u')
                        return std::unexpected(error_at_byte(pos_, "lone leading surrogate in a \\u escape"));
                    ++pos_;
                    auto low = read_hex4();
                    if (!low) return std::unexpected(std::move(low.error()));
                    if (*low < 0xDC00 || *low > 0xDFFF)
                        return std::unexpected(
                            error_at(Category::Syntax, pos_, "lone leading surrogate in a \\u escape"));
                    c = 0x10000 + ((c - 0xD800) << 10) + (*low - 0xDC00);
                }
                append_utf8(out, static_cast<char32_t>(c));
                break;
            }
            default: return std::unexpected(error_at_byte(pos_, "invalid escape in a string"));
        }
    }
}

ParseResult<Value> Reader::read_number() {
    const std::size_t start = pos_;
    const std::size_t n = text_.size();
    const bool negative = text_[pos_] == '-';
    if (negative) ++pos_;
    auto need_digit = [&]() -> ParseResult<void> {
        if (pos_ >= n) return std::unexpected(error_at(Category::Eof, n, "unexpected end of input in a number"));
        if (!is_digit(text_[pos_])) return std::unexpected(error_at_byte(pos_, "invalid number"));
        return {};
    };
    if (auto r = need_digit(); !r) return std::unexpected(std::move(r.error()));
    const std::size_t int_start = pos_;
    if (text_[pos_] == '0') {
        ++pos_;
        if (pos_ < n && is_digit(text_[pos_]))
            return std::unexpected(error_at_byte(pos_, "invalid number: leading zero"));
    } else {
        while (pos_ < n && is_digit(text_[pos_])) ++pos_;
    }
    const std::size_t int_end = pos_;
    bool is_float = false;
    std::size_t frac_start = 0, frac_end = 0;
    if (pos_ < n && text_[pos_] == '.') {
        is_float = true;
        ++pos_;
        if (auto r = need_digit(); !r) return std::unexpected(std::move(r.error()));
        frac_start = pos_;
        while (pos_ < n && is_digit(text_[pos_])) ++pos_;
        frac_end = pos_;
    }
    long long exponent = 0;
    if (pos_ < n && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        is_float = true;
        ++pos_;
        bool exp_negative = false;
        if (pos_ < n && (text_[pos_] == '+' || text_[pos_] == '-')) {
            exp_negative = text_[pos_] == '-';
            ++pos_;
        }
        if (auto r = need_digit(); !r) return std::unexpected(std::move(r.error()));
        while (pos_ < n && is_digit(text_[pos_])) {
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (text_[pos_] - '0');
            ++pos_;
        }
        if (exp_negative) exponent = -exponent;
    }
    Value v;
    v.end = pos_;
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    if (!is_float) {
        if (!negative) {
            std::uint64_t u = 0;
            auto [p, ec] = std::from_chars(first, last, u);
            if (ec == std::errc() && p == last) {
                v.data = u;
                return v;
            }
        } else {
            std::int64_t s = 0;
            auto [p, ec] = std::from_chars(first, last, s);
            if (ec == std::errc() && p == last) {
                // -0 keeps its sign only as a float.
                if (s == 0)
                    v.data = -0.0;
                else
                    v.data = s;
                return v;
            }
        }
    }
    double d = 0;
    auto [p, ec] = std::from_chars(first, last, d);
    if (ec == std::errc::result_out_of_range) {
        // Tell overflow from underflow by the decimal magnitude.
        long long magnitude = 0;
        std::size_t i = int_start;
        while (i < int_end && text_[i] == '0') ++i;
        if (i < int_end) {
            magnitude = static_cast<long long>(int_end - i);
        } else {
            std::size_t f = frac_start;
            while (f < frac_end && text_[f] == '0') ++f;
            magnitude = f < frac_end ? -static_cast<long long>(f - frac_start) : -1'000'000'000'000LL;
        }
        if (magnitude + exponent > 0) return std::unexpected(error_at(Category::Syntax, pos_, "number out of range"));
        d = negative ? -0.0 : 0.0;
    } else if (ec != std::errc() || p != last || !std::isfinite(d)) {
        return std::unexpected(error_at(Category::Syntax, pos_, "number out of range"));
    }
    v.data = d;
    return v;
}

ParseResult<Value> parse(std::string_view text) {
    Reader r(text);
    auto v = r.read_value();
    if (!v) return v;
    if (auto e = r.expect_end(); !e) return std::unexpected(std::move(e.error()));
    return v;
}

}  // namespace zorvik::json
