#pragma once
// The main loop's screen-recording commands: transcript, notes and rename, each on a
// recording no other job is working on.
#include <filesystem>
#include <string>

#include "commands/commands.h"
#include "config/config.h"
#include "engine/engine_state.h"
#include "events/emit.h"
#include "zorvik/platform/secret.h"

namespace zorvik::engine {

// Handles the command when it is one of these; false leaves it to the caller.
bool handle_recording_command(EngineState& st, const cmd::Command& cmd);

// Notes for a transcribed recording, reported by events: "summarising" progress, then
// `recording_notes` or an error. `video` is the path as the caller gave it.
void recording_notes_step(const config::Config& config, platform::SecretProtector& secrets, const std::string& video,
                          const std::filesystem::path& recording, const events::Emit& emit);

}  // namespace zorvik::engine
