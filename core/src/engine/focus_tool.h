#pragma once
// `--focus [seconds]`: prints what the desktop reports as focused whenever it changes.
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "uia/uia.h"

namespace zorvik::engine {

// The polling time from `args[2]`: a number of seconds, 10 when absent or not a number.
std::chrono::milliseconds focus_tool_duration(const std::vector<std::string>& args);

// Reads the focus once a second (`pause`) until `duration` has passed, printing a line for
// each change. Never fails.
void poll_focus(Automation& uia, std::chrono::milliseconds duration, std::ostream& out,
                const std::function<void(std::chrono::milliseconds)>& pause);

// The whole tool: 0, or 1 with "Error: " and the reason on `err`.
int run_focus_tool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace zorvik::engine
