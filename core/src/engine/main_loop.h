#pragma once
#include <array>

#include "engine/command_registry.h"
#include "engine/engine_state.h"

namespace zorvik::engine {

// Receives and handles one message at a time until the engine stops.
void run_main_loop(EngineState& st);

// Handles one message; returns false once the engine is stopping.
bool handle_message(EngineState& st, EngineMsg msg);

// Runs the command through the command table (engine/command_registry.h).
void handle_command(EngineState& st, cmd::Command cmd, bool& stop);
void handle_hotkey(EngineState& st, hotkey::HotkeyEvent ev, bool& stop);
void handle_input_idle(EngineState& st, std::uint64_t generation);

// Called whenever a user of the microphone is done with it.
void schedule_input_idle_close(EngineState& st);

// Stops running work, emits `exiting` and leaves the loop.
void shutdown_engine(EngineState& st);
// Waits, for at most kJobDrainBound (engine/jobs.h), for the jobs that commands handed off the
// loop, handling their replies meanwhile.
void await_jobs(EngineState& st);

// The loop's own commands.
void on_ping(EngineState& st);
AfterCommand on_shutdown(EngineState& st, const cmd::Shutdown&);

inline constexpr std::array kLoopCommands{
    row<cmd::Ping, on_ping>(),
    row<on_shutdown>(),
};

}  // namespace zorvik::engine
