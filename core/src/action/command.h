#pragma once
// Command buttons: the payload file, the program on pipes, its time-out and its output.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "action/action.h"
#include "zorvik/platform/process.h"

namespace zorvik::action {

inline constexpr std::uint64_t kStdoutLimit = 65536;
inline constexpr std::uint64_t kStderrLimit = 2048;
inline constexpr std::uint64_t kDefaultTimeoutMs = 30000;

// Keeps the first `limit` bytes of the pipe and reads the rest away until its end, so the
// child never stalls on a full pipe. With `stop`: once it is set, only what is already in the
// pipe is still read (for a moment at most), since a grandchild may hold the pipe open long
// after the program ended. `at_end` tells whether the stream ended. Errors end the read quietly.
std::string read_child_output(platform::PipeReader& pipe, std::uint64_t limit, const std::atomic<bool>* stop = nullptr,
                              bool* at_end = nullptr);

struct CommandSpec {
    std::string command;
    std::vector<std::string> args;
    bool wait = true;
    std::uint64_t timeout_ms = kDefaultTimeoutMs;
};

struct CommandFailed {
    std::string detail;
};
struct NotWaited {};
struct CommandOutput {
    std::string text;  // standard output as UTF-8, trimmed
};
using CommandOutcome = std::variant<CommandFailed, NotWaited, CommandOutput>;

// Runs the program with the payload in a private file (its path in ZORVIK_PAYLOAD and in
// place of every "{payload}" in the arguments). The arguments go to the program as they are;
// no shell sees them.
CommandOutcome run_command_button(const CommandSpec& spec, const IntegrationEvent& payload, const ProgramHost& host);

// A command button's whole run: its program, then its output by the button's route.
RunEnd run_command_action(const Action& a, const StepContext& ctx);

}  // namespace zorvik::action
