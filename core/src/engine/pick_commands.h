#pragma once
// Element pick as the main loop drives it: starting and cancelling a pick, its one reply,
// the wait for the picked element's screenshot, and filing the element into free mode.
#include <array>
#include <optional>
#include <string>

#include "commands/commands.h"
#include "engine/command_registry.h"
#include "engine/engine_state.h"
#include "pick/pick.h"

namespace zorvik::engine {

void handle_pick_reply(EngineState& st, pick::PickReply reply);
// free_pick, also the element chord's action.
void on_free_pick(EngineState& st);
// Stops a running pick, else says `pick_cancelled` all the same.
void on_free_pick_cancel(EngineState& st);
// The picked element waiting for its screenshot, filed with the screenshot at `path`.
void on_free_element(EngineState& st, const cmd::FreeElement& c);

inline constexpr std::array kPickCommands{
    row<cmd::FreePick, on_free_pick>(),
    row<cmd::FreePickCancel, on_free_pick_cancel>(),
    row<on_free_element>(),
};

// For toggle, cancel and finishing free mode:
// stops a running pick and says `pick_cancelled`; false when none ran.
bool stop_running_pick(EngineState& st);
// files the element still waiting for its screenshot without one.
void file_pending_element(EngineState& st);
// forgets it.
void drop_pending_element(EngineState& st);

// Files `element` into the running session, with its screenshot when `screenshot` is given
// (falling back to none when the screenshot is refused); reports `free_ref` or the error.
void file_picked_element(EngineState& st, const pick::PendingElement& element, std::optional<std::string> screenshot);

// Engine exit: the waiting element goes, then the pick's threads are stopped and joined.
void stop_pick_on_exit(EngineState& st);

}  // namespace zorvik::engine
