#include "engine/version.h"

namespace zorvik::engine {

const char* const kVersion = "0.9.0";

}  // namespace zorvik::engine
