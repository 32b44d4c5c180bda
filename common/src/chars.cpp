#include "zorvik/common/chars.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "zorvik/common/text.h"

namespace zorvik::chars {
namespace {

enum class Case { lower, upper };

std::string map_case(std::u16string_view in, Case which) {
    std::u16string out(in.size() * 3 + 4, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    auto convert = [&] {
        status = U_ZERO_ERROR;
        const auto* src = reinterpret_cast<const UChar*>(in.data());
        auto* dst = reinterpret_cast<UChar*>(out.data());
        const auto cap = static_cast<int32_t>(out.size());
        const auto len = static_cast<int32_t>(in.size());
        return which == Case::lower ? u_strToLower(dst, cap, src, len, "", &status)
                                    : u_strToUpper(dst, cap, src, len, "", &status);
    };
    int32_t n = convert();
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(static_cast<std::size_t>(n));
        n = convert();
    }
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<std::size_t>(n));
    std::string utf8;
    for (std::size_t i = 0; i < out.size(); ++i) {
        char32_t c = out[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < out.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(out[i + 1]) - 0xDC00);
            ++i;
        }
        append_utf8(utf8, c);
    }
    return utf8;
}

std::u16string to_utf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const char32_t c = next_scalar(s, i);
        if (c >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::string map_char(char32_t c, Case which) {
    std::string s;
    append_utf8(s, c);
    return map_case(to_utf16(s), which);
}

}  // namespace

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }
bool is_alphabetic(char32_t c) { return u_isUAlphabetic(static_cast<UChar32>(c)) != 0; }
bool is_lowercase(char32_t c) { return u_isULowercase(static_cast<UChar32>(c)) != 0; }

bool is_alphanumeric(char32_t c) {
    if (is_alphabetic(c)) return true;
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

std::string full_lower(char32_t c) { return map_char(c, Case::lower); }
std::string full_upper(char32_t c) { return map_char(c, Case::upper); }
std::string lower_text(std::string_view s) { return map_case(to_utf16(s), Case::lower); }

std::vector<std::string> split_white_space(std::string_view s) {
    std::vector<std::string> words;
    std::string current;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t start = i;
        const char32_t c = next_scalar(s, i);
        if (is_white_space(c)) {
            if (!current.empty()) words.push_back(std::move(current));
            current.clear();
        } else {
            current.append(s.substr(start, i - start));
        }
    }
    if (!current.empty()) words.push_back(std::move(current));
    return words;
}

std::string join_words(std::string_view s) {
    std::string out;
    for (const std::string& w : split_white_space(s)) {
        if (!out.empty()) out += ' ';
        out += w;
    }
    return out;
}

}  // namespace zorvik::chars
