#pragma once
// The main loop's screen-recording commands: transcript, notes and rename, each on a
// recording no other job is working on.
#include <array>
#include <filesystem>
#include <string>

#include "commands/commands.h"
#include "config/config.h"
#include "engine/command_registry.h"
#include "engine/engine_state.h"
#include "events/emit.h"
#include "zorvik/platform/secret.h"

namespace zorvik::engine {

void on_capture_transcript(EngineState& st, const cmd::CaptureTranscript& c);
void on_recording_notes(EngineState& st, const cmd::RecordingNotes& c);
void on_rename_recording(EngineState& st, const cmd::RenameRecording& c);

inline constexpr std::array kRecordingCommands{
    row<on_capture_transcript>(),
    row<on_recording_notes>(),
    row<on_rename_recording>(),
};

// Notes for a transcribed recording, reported by events: "summarising" progress, then
// `recording_notes` or an error. `video` is the path as the caller gave it.
// The same, its last event returned rather than written.
events::Event recording_notes_outcome(const config::Config& config, platform::SecretProtector& secrets,
                                      const std::string& video, const std::filesystem::path& recording,
                                      const events::Emit& emit);
void recording_notes_step(const config::Config& config, platform::SecretProtector& secrets, const std::string& video,
                          const std::filesystem::path& recording, const events::Emit& emit);

}  // namespace zorvik::engine
