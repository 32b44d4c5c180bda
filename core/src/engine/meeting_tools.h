#pragma once
// Command-line tools over meeting folders: --transcribe, --notes, --loopback-probe.
#include <string>
#include <vector>

#include "zorvik/common/result.h"

namespace zorvik::engine {

int run_transcribe_tool(const std::vector<std::string>& args);
int run_notes_tool(const std::vector<std::string>& args);
int run_loopback_probe_tool(const std::vector<std::string>& args);

// "Error: …", then "Caused by:" and one indented line per cause, on standard error; returns 1.
int tool_failure(const Error& error);

}  // namespace zorvik::engine
