#pragma once
// The diagnostic command-line tools of zorvik-core.
#include <ostream>
#include <string>
#include <vector>

#include "zorvik/common/result.h"

namespace zorvik::engine {

// Runs the named tool; returns the process exit status.
int run_tool(const std::string& tool, const std::vector<std::string>& args);

// "Error: …" and, when there are causes, "Caused by:" with one indented line each.
void print_tool_error(std::ostream& err, const Error& e);

}  // namespace zorvik::engine
