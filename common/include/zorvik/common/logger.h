#pragma once
// Diagnostics for a person watching standard error. A module that has something to say
// beyond its results is handed a `Logger`; it never writes to standard error itself.
#include <functional>
#include <string_view>

namespace zorvik {

using Logger = std::function<void(std::string_view line)>;

// Writes each line, with its line end, to standard error in one write, so lines of
// different threads do not mix.
Logger stderr_logger();
// Drops every line; for callers with nobody to tell.
Logger quiet_logger();

}  // namespace zorvik
