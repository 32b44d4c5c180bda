#pragma once
// The integration commands and putting the configured integrations in force.
#include "engine/engine_state.h"

namespace zorvik::engine {

// Starts the delivery worker; without it deliveries are refused with an error.
void start_deliveries(EngineState& st);

// Start-up and reload: seals plain secrets (saving the file when one changed), reports the
// problems and the accepted names, and puts the accepted integrations in force.
void apply_integrations(EngineState& st);
// After a settings save: the accepted integrations in force, nothing reported.
void put_integrations_in_force(EngineState& st);

// Handles the command when it is one of these; false leaves it to the caller.
bool handle_integration_command(EngineState& st, cmd::Command& cmd);

}  // namespace zorvik::engine
