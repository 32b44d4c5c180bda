#pragma once
// Names the calling thread, as debuggers and process listings show it (truncated to what
// the system allows). Best effort: a refusal is ignored.
#include <string_view>

namespace zorvik::platform {

void set_current_thread_name(std::string_view name);

}  // namespace zorvik::platform
