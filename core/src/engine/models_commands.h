#pragma once
// The speech models page: the models report, and downloading what is missing with the model
// loaded once it is on disk.
#include "engine/engine_state.h"

namespace zorvik::engine {

// Handles `get_models` and `download_models`; false for any other kind.
bool handle_models_command(EngineState& st, cmd::Command& cmd);

// The `models` event of the model in use and the pending choice.
events::Models models_view(const EngineState& st);

void handle_download_models(EngineState& st);

}  // namespace zorvik::engine
