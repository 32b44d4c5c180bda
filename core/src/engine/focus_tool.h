#pragma once
// `--focus [seconds]`: prints what the desktop reports as focused whenever it changes.
#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "uia/uia.h"

namespace zorvik::engine {

// The polling time from `args[2]`: an unsigned number of seconds, 10 when absent or not one.
std::uint64_t focus_tool_seconds(const std::vector<std::string>& args);

// Reads the focus once a second (`pause`) until `seconds` have passed, printing a line for
// each change. Never fails.
void poll_focus(uia::Automation& uia, std::uint64_t seconds, std::ostream& out,
                const std::function<void(std::chrono::milliseconds)>& pause);

// The whole tool: 0, or 1 with "Error: " and the reason on `err`.
int run_focus_tool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace zorvik::engine
