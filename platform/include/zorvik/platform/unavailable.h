#pragma once
// How a backend that finds no display or sound server says so.
#include <string_view>

#include "zorvik/common/result.h"

namespace zorvik::platform {

Error unavailable(std::string_view facility, std::string_view why);

}  // namespace zorvik::platform
