#pragma once
#include <string>
#include <string_view>

namespace zorvik {

// A base address with its trailing "/" trimmed and "https://" assumed when it has no
// scheme, joined with `path` (which starts with "/").
std::string url_join(std::string_view base, std::string_view path);

// "https://" prepended when the address has no scheme; otherwise unchanged.
std::string with_default_scheme(std::string_view address);

}  // namespace zorvik
