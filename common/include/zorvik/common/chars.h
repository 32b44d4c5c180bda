#pragma once
// Unicode character properties and case mappings (ICU).
#include <string>
#include <string_view>
#include <vector>

namespace zorvik::chars {

bool is_white_space(char32_t c);
bool is_alphabetic(char32_t c);
bool is_lowercase(char32_t c);
// Alphabetic, or a number of any kind (decimal, letter or other).
bool is_alphanumeric(char32_t c);
bool is_control(char32_t c);  // U+0000–U+001F and U+007F–U+009F

// Full mappings of one character, which may be several characters long.
std::string full_lower(char32_t c);
std::string full_upper(char32_t c);
// Full lower-case mapping of a whole text.
std::string lower_text(std::string_view s);

// Words separated by runs of Unicode white space; no empty words.
std::vector<std::string> split_white_space(std::string_view s);
// The words of `s` joined by single spaces.
std::string join_words(std::string_view s);

}  // namespace zorvik::chars
