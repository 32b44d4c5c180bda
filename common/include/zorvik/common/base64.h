#pragma once
// Base64 with the standard alphabet and "=" padding.
#include <string>
#include <string_view>

#include "zorvik/common/result.h"

namespace zorvik {

std::string base64_encode(std::string_view bytes);
// Strict: padding required, no other symbol, unused bits zero. Failures: "invalid length",
// "invalid symbol at offset N", "invalid last symbol at offset N".
Result<std::string> base64_decode(std::string_view text);

}  // namespace zorvik
