#pragma once
// The button commands, the button keys and the toolbar list.
#include <array>
#include <cstddef>

#include "action/action.h"
#include "engine/command_registry.h"
#include "engine/engine_state.h"

namespace zorvik::engine {

// Runs the button at this registry position with a freshly read selection.
void run_action(EngineState& st, std::size_t index);

// The toolbar event: the built-in entries and the buttons when open, nothing when closed.
events::Toolbar toolbar_event(const EngineState& st, bool open);

// Runs the button with this id; unknown ids are an error.
void custom_action(EngineState& st, const cmd::CustomAction& c);
// Marks the button's command approved, saves the settings and runs it.
void approve_action(EngineState& st, const cmd::ApproveAction& c);

inline constexpr std::array kActionCommands{
    row<custom_action>(),
    row<approve_action>(),
};

}  // namespace zorvik::engine
