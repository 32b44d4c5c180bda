#pragma once
// Text from the front end pasted where the user works, the selection translated, and the
// palette closed.
#include <cstddef>

#include "engine/engine_state.h"

namespace zorvik::engine {

inline constexpr std::size_t kInsertTextLimit = 6000;
inline constexpr std::size_t kTranslateLimit = 6000;

void on_insert_text(EngineState& st, std::string_view text);
void on_translate(EngineState& st);
void on_palette_dismiss(EngineState& st);

// Handles the command when it is one of these; false leaves it to the caller.
bool handle_transform_command(EngineState& st, cmd::Command& cmd);

}  // namespace zorvik::engine
