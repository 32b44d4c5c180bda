#pragma once
// Writing TOML values: strings and keys in the forms the readers here take back unchanged.
#include <string>
#include <string_view>

namespace zorvik::toml {

// A basic string: double quotes, `"` and `\` escaped, \b \t \n \f \r by their short escapes
// and every other control character as \uXXXX. Any text reads back exactly.
std::string basic_string(std::string_view s);

// The plainest string form that reads back exactly: a basic string when nothing needs an
// escape, else a literal string ('…') when it holds no ' and no control character, else an
// escaped basic string. A tab needs no escape in either.
std::string plain_string(std::string_view s);

// A key as written before " = ": bare when it is only ASCII letters, digits, `_` and `-`,
// else a basic string.
std::string key_text(std::string_view key);

}  // namespace zorvik::toml
