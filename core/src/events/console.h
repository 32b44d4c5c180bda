#pragma once
// Readable console form of events, for a person watching the engine without --ipc.
#include <cstdint>
#include <string>
#include <vector>

#include "events/events.h"

namespace zorvik::events {

// One piece of console output, written whole.
struct ConsolePiece {
    std::string text;
    bool to_stderr = false;

    friend bool operator==(const ConsolePiece&, const ConsolePiece&) = default;
};

// The pieces of one event in order; empty for kinds that print nothing.
std::vector<ConsolePiece> render_event(const Event& event);

// Writes the pieces: standard output under stdout_lock(), standard error for `error`.
// Write failures are ignored.
void print_event(const Event& event);

// "0 KB" below 1 MiB (rounded down), "1.0 MB" below 1 GiB, else "1.0 GB".
std::string format_byte_size(std::uint64_t bytes);

// "{key} {label in lower case}" for each action with a key, in order.
std::vector<std::string> format_console_items(const std::vector<ToolbarAction>& actions);

}  // namespace zorvik::events
