#pragma once
// The speech models page: the models report, and downloading what is missing with the model
// loaded once it is on disk.
#include <array>

#include "engine/command_registry.h"
#include "engine/engine_state.h"

namespace zorvik::engine {

// The `models` event of the model in use and the pending choice.
events::Models models_view(const EngineState& st);
void emit_models(const EngineState& st);

void handle_download_models(EngineState& st);

inline constexpr std::array kModelsCommands{
    row<cmd::GetModels, emit_models>(),
    row<cmd::DownloadModels, handle_download_models>(),
};

}  // namespace zorvik::engine
