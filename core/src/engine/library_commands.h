#pragma once
// The dictionary, history, notes, statistics, export and clearing commands.
#include "engine/engine_state.h"

namespace zorvik::engine {

// Handles the command when it is one of these; false leaves it to the caller.
bool handle_library_command(EngineState& st, cmd::Command& cmd);

// The `dictionary` event from the file as it is now and the loaded dictionary.
void emit_dictionary(EngineState& st);

}  // namespace zorvik::engine
