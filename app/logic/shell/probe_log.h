#pragma once
// The shell's one diagnostic line writer: each line goes to standard error and to
// zorvik-hud-probe.log in the user's own temporary folder (probe_log_dir). The first line of a
// run empties the file; later lines are appended. Never fails towards the caller.
#include <filesystem>
#include <string_view>

namespace zorvik::shell {

void probe_log(std::string_view line);

// Whether a line this run wrote to the probe log holds `text`; false when the log cannot be read.
// Lets a self-test wait for what a page reported.
bool probe_logged(std::string_view text);

// The per-user folder of the probe log: $XDG_RUNTIME_DIR/zorvik when XDG_RUNTIME_DIR names an
// absolute folder, else "zorvik" under the user's cache folder ($XDG_CACHE_HOME, else
// ~/.cache); never a fixed name in a shared temporary folder.
std::filesystem::path probe_log_dir();
std::filesystem::path probe_log_path();

}  // namespace zorvik::shell
