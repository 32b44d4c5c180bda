#include "zorvik/platform/environment.h"

#include <cstdlib>

namespace zorvik::platform {

void set_env(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }

}  // namespace zorvik::platform
