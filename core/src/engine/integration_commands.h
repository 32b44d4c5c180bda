#pragma once
// The integration commands and putting the configured integrations in force.
#include <array>

#include "engine/command_registry.h"
#include "engine/engine_state.h"

namespace zorvik::engine {

// Starts the delivery worker; without it deliveries are refused with an error.
void start_deliveries(EngineState& st);

// Start-up and reload: seals plain secrets (saving the file when one changed), reports the
// problems and the accepted names, and puts the accepted integrations in force.
void apply_integrations(EngineState& st);
// After a settings save: the accepted integrations in force, nothing reported.
void put_integrations_in_force(EngineState& st);

void test_integration(EngineState& st, const cmd::TestIntegration& c);
void send_to_integration(EngineState& st, const cmd::SendToIntegration& c);
// A screen capture the shell saved, delivered to the integrations that take captures.
void capture_saved(EngineState& st, const cmd::CaptureSaved& c);

inline constexpr std::array kIntegrationCommands{
    row<test_integration>(),
    row<send_to_integration>(),
    row<capture_saved>(),
};

}  // namespace zorvik::engine
