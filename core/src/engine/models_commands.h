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
// Loads the pending choice, or the speech model when none is loaded, once its file is complete.
void load_models_on_disk(EngineState& st);
// Why there is no speech model: none at its path, or a file there that is not the published one.
void report_no_speech_model(const EngineState& st);
// The models looked at again (a file placed by hand since the start), loaded when complete,
// then the `models` event.
void recheck_models(EngineState& st);

inline constexpr std::array kModelsCommands{
    row<cmd::GetModels, emit_models>(),
    row<cmd::DownloadModels, handle_download_models>(),
};

}  // namespace zorvik::engine
