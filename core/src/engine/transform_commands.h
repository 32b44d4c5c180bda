#pragma once
// Text from the front end pasted where the user works, the selection translated, and the
// palette closed.
#include <array>
#include <cstddef>

#include "engine/command_registry.h"
#include "engine/engine_state.h"

namespace zorvik::engine {

inline constexpr std::size_t kInsertTextLimit = 6000;
inline constexpr std::size_t kTranslateLimit = 6000;

void on_insert_text(EngineState& st, const cmd::InsertText& c);
void on_translate(EngineState& st);
void on_palette_dismiss(EngineState& st);

inline constexpr std::array kTransformCommands{
    row<on_insert_text>(),
    row<cmd::Translate, on_translate>(),
    row<cmd::PaletteDismiss, on_palette_dismiss>(),
};

}  // namespace zorvik::engine
