#pragma once
#include <string>
#include <string_view>

namespace zorvik::config {

// A TOML string for `s`: a basic string when it needs no escape, a literal string when it
// holds backslashes (Windows paths stay readable), else an escaped basic string.
std::string toml_string(std::string_view s);

}  // namespace zorvik::config
