// Rendering of TOML failures and the on-demand number conversions.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fmt/format.h>

#include "zorvik/common/text.h"
#include "zorvik/common/toml.h"

namespace zorvik::toml {

std::string TomlError::render() const {
    std::string out;
    if (input_ && span_) {
        const std::string_view text = *input_;
        const std::size_t start = std::min(span_->begin, text.size());
        std::size_t line_start = 0;
        if (start > 0) {
            const std::size_t nl = text.rfind('\n', start - 1);
            if (nl != std::string_view::npos) line_start = nl + 1;
        }
        const std::size_t line_no = 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + start, '\n'));
        std::size_t line_end = text.find('\n', line_start);
        if (line_end == std::string_view::npos) line_end = text.size();
        std::string_view line = text.substr(line_start, line_end - line_start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::size_t column = 1 + char_count(text.substr(line_start, start - line_start));
        const std::string number = std::to_string(line_no);
        const std::string gutter(number.size() + 1, ' ');
        // Carets: the range's bytes, cut at the end of the line, never fewer than one.
        const long long room = static_cast<long long>(line.size()) - static_cast<long long>(column - 1);
        const long long carets =
            std::max<long long>(1, std::min<long long>(static_cast<long long>(span_->size()), room));
        out += fmt::format("TOML parse error at line {}, column {}\n", line_no, column);
        out += gutter + "|\n";
        out += number + " | " + std::string(line) + "\n";
        out += gutter + "|" + std::string(column, ' ') + std::string(static_cast<std::size_t>(carets), '^') + "\n";
        out += message_ + "\n";
        return out;
    }
    out += message_ + "\n";
    if (!path_.empty()) {
        std::string joined;
        for (const auto& k : path_) {
            if (!joined.empty()) joined += '.';
            joined += k;
        }
        out += "in `" + joined + "`\n";
    }
    return out;
}

std::string Integer::decimal() const {
    if (magnitude == 0) return "0";
    std::string digits;
    unsigned __int128 m = magnitude;
    while (m != 0) {
        digits += static_cast<char>('0' + static_cast<int>(m % 10));
        m /= 10;
    }
    if (negative) digits += '-';
    std::reverse(digits.begin(), digits.end());
    return digits;
}

std::expected<Integer, TomlError> to_integer(std::string_view literal) {
    Integer out;
    unsigned base = 10;
    std::string_view t = literal;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'o' || t[1] == 'b')) {
        base = t[1] == 'x' ? 16 : t[1] == 'o' ? 8 : 2;
        t.remove_prefix(2);
    } else if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        out.negative = t[0] == '-';
        t.remove_prefix(1);
    }
    constexpr unsigned __int128 kMax = ~static_cast<unsigned __int128>(0);
    unsigned __int128 m = 0;
    bool any = false;
    for (char c : t) {
        if (c == '_') continue;
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::unexpected(TomlError("invalid integer"));
        if (d >= base) return std::unexpected(TomlError("invalid integer"));
        if (m > (kMax - d) / base) return std::unexpected(TomlError("integer number overflowed"));
        m = m * base + d;
        any = true;
    }
    if (!any) return std::unexpected(TomlError("invalid integer"));
    if (m == 0) out.negative = false;
    out.magnitude = m;
    constexpr unsigned __int128 i64max = static_cast<unsigned __int128>(INT64_MAX);
    constexpr unsigned __int128 u64max = static_cast<unsigned __int128>(UINT64_MAX);
    constexpr unsigned __int128 i128max = kMax >> 1;
    if (out.negative) {
        if (m <= i64max + 1)
            out.cls = IntClass::I64;
        else if (m <= i128max + 1)
            out.cls = IntClass::I128;
        else
            return std::unexpected(TomlError("integer number overflowed"));
    } else {
        if (m <= i64max)
            out.cls = IntClass::I64;
        else if (m <= u64max)
            out.cls = IntClass::U64;
        else if (m <= i128max)
            out.cls = IntClass::I128;
        else
            out.cls = IntClass::U128;
    }
    return out;
}

std::expected<double, TomlError> to_float(std::string_view literal) {
    std::string t;
    t.reserve(literal.size());
    for (char c : literal)
        if (c != '_') t += c;
    std::string_view body = t;
    bool negative = false;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    if (body == "inf") return negative ? -HUGE_VAL : HUGE_VAL;
    if (body == "nan") return negative ? -std::nan("") : std::nan("");
    double v = 0;
    const auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
    if (ec == std::errc::result_out_of_range) {
        // from_chars reports underflow the same way; only a too-large magnitude is a fault.
        errno = 0;
        const std::string copy(body);
        const double approx = std::strtod(copy.c_str(), nullptr);
        if (std::isinf(approx)) return std::unexpected(TomlError("floating-point number overflowed"));
        v = approx;
    } else if (ec != std::errc() || ptr != body.data() + body.size()) {
        return std::unexpected(TomlError("invalid float"));
    }
    return negative ? -v : v;
}

}  // namespace zorvik::toml
