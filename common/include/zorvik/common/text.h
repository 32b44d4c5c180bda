#pragma once
// Character-level text helpers. A character is a Unicode scalar value, never a byte;
// cuts never split a character.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

bool is_valid_utf8(std::string_view s);
// Invalid sequences become U+FFFD, one per maximal invalid subpart.
std::string to_valid_utf8(std::string_view s);

std::size_t char_count(std::string_view s);
std::string take_chars(std::string_view s, std::size_t n);
std::string skip_chars(std::string_view s, std::size_t n);
// Characters [from, to) as a new text.
std::string collect_string(std::string_view s, std::size_t from, std::size_t to);
// The leading run of ASCII digits ("" when the text starts otherwise).
std::string leading_digits(std::string_view s);

// Decodes one scalar at s[i]; advances i. Invalid bytes yield U+FFFD and advance by one.
char32_t next_scalar(std::string_view s, std::size_t& i);
void append_utf8(std::string& out, char32_t c);

// Lines as the text holds them: split at "\n", a trailing "\r" dropped, no empty last line
// after a final line break.
std::vector<std::string_view> text_lines(std::string_view text);

std::string_view trim(std::string_view s);
// Empty, or Unicode white space only.
bool is_blank(std::string_view s);
std::string ascii_lower(std::string_view s);
// Same length, and equal once A-Z are mapped onto a-z; other bytes must match.
bool ascii_iequal(std::string_view a, std::string_view b);

// The text between double quotes, for messages: \" \\ \t \r \n \0, and \u{…} (hex) for any
// character that cannot be shown (controls, format characters, separators other than the
// space, private-use, unassigned).
std::string debug_quoted(std::string_view s);

}  // namespace zorvik
