#pragma once
// The engine's entry: command-line dispatch, start-up in its fixed order, the main loop.
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_state.h"

namespace zorvik::engine {

bool has_flag(const std::vector<std::string>& args, std::string_view flag);

// The diagnostic tool the command line names, or "" to start the engine.
// `early` selects the tools decided before any model or dictionary work.
std::string diagnostic_tool(const std::vector<std::string>& args, bool early);

// Removes "zorvik-payload-*.json" files older than an hour from `dir`; ignores failures.
void sweep_stale_payload_files(const std::filesystem::path& dir);

// Routes whisper.cpp's own diagnostics away unless ZORVIK_WHISPER_LOG asks for them.
void configure_whisper_log(const char* value);

// What start-up needs from outside; tests hand in fakes.
struct StartOptions {
    std::vector<std::string> args;
    Facilities facilities;
    std::shared_ptr<platform::InputHooks> hooks;  // the keyboard listener's hooks
    bool start_hotkey_listener = true;
    // JSON-line mode reads commands from here.
    std::istream* input = nullptr;
};

// Runs start-up, then the main loop; returns the process exit status.
int run_engine(StartOptions options);

// The process entry: tools or the engine.
int engine_main(int argc, char** argv);

}  // namespace zorvik::engine
