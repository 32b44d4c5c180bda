#pragma once
// The quoted form of a user's text in messages: double quotes with backslash escapes.
#include <string>
#include <string_view>

namespace zorvik::config {

// `"` and `\` escaped, line feed, carriage return, tab and NUL as \n \r \t \0, any other
// control character as \u{hex}; everything else unchanged.
std::string quoted_form(std::string_view text);

}  // namespace zorvik::config
