#pragma once
// Changing the process environment (reading it is std::getenv).
#include <string>

namespace zorvik::platform {

// Sets the variable for this process and every child it starts.
void set_env(const std::string& name, const std::string& value);

}  // namespace zorvik::platform
