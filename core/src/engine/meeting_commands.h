#pragma once
// The main loop's meeting commands.
#include <array>

#include "commands/commands.h"
#include "engine/command_registry.h"
#include "engine/engine_state.h"

namespace zorvik::engine {

void on_start_meeting(EngineState& st, const cmd::StartMeeting& c);
void on_stop_meeting(EngineState& st);
void on_list_meetings(EngineState& st, const cmd::ListMeetings& c);
void on_get_meeting(EngineState& st, const cmd::GetMeeting& c);
void on_regenerate_notes(EngineState& st, const cmd::RegenerateNotes& c);

inline constexpr std::array kMeetingCommands{
    row<on_start_meeting>(),    row<cmd::StopMeeting, on_stop_meeting>(),
    row<on_list_meetings>(),    row<on_get_meeting>(),
    row<on_regenerate_notes>(),
};
// A decoder of its own for a meeting or recording job, from the loaded speech model.
Result<meeting::Decoder> meeting_decoder(const std::shared_ptr<Recognizer>& recognizer);
// Engine exit: the running meeting keeps what it recorded; nothing more is written.
void abandon_running_meeting(EngineState& st);

}  // namespace zorvik::engine
