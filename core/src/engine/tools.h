#pragma once
// The diagnostic command-line tools of zorvik-core.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "uia/focus_context.h"
#include "zorvik/common/result.h"

namespace zorvik::engine {

// Runs the named tool; returns the process exit status.
int run_tool(const std::string& tool, const std::vector<std::string>& args);

// "Error: …" and, when there are causes, "Caused by:" with one indented line each.
void print_tool_error(std::ostream& err, const Error& e);

// The focused element as the focus and insertion tools print it: name, <role> and "value".
std::string describe_focus(const uia::FocusContext& ctx, const std::optional<std::string>& value);

}  // namespace zorvik::engine
