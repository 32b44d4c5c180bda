#pragma once
// The integration commands and putting the configured integrations in force.
#include "engine/engine_state.h"

namespace zorvik::engine {

// Starts the delivery worker; without it deliveries are refused with an error.
void start_deliveries(EngineState& st);

// Checks the settings' integrations and puts the accepted ones in force. `report` names the
// problems and the accepted integrations (start-up and reload, not a settings save).
void apply_integrations(EngineState& st, bool report);

// Handles the command when it is one of these; false leaves it to the caller.
bool handle_integration_command(EngineState& st, Command& cmd);

}  // namespace zorvik::engine
