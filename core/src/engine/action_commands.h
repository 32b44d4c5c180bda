#pragma once
// The button commands, the button keys and the toolbar list.
#include <cstddef>

#include "action/action.h"
#include "engine/engine_state.h"

namespace zorvik::engine {

// Runs the button at this registry position with a freshly read selection.
void run_action(EngineState& st, std::size_t index);

// The toolbar event: the built-in entries and the buttons when open, nothing when closed.
events::Toolbar toolbar_event(const EngineState& st, bool open);

// Handles the command when it is one of these; false leaves it to the caller.
bool handle_action_command(EngineState& st, cmd::Command& cmd);

}  // namespace zorvik::engine
