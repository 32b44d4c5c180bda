#pragma once
// The diagnostic command-line tools of zorvik-core.
#include <string>
#include <vector>

namespace zorvik::engine {

// Runs the named tool; returns the process exit status.
int run_tool(const std::string& tool, const std::vector<std::string>& args);

}  // namespace zorvik::engine
