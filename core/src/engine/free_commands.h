#pragma once
// Free mode as the main loop drives it: start, finish (note, copy, paste or click-to-paste),
// cancel, the toolbar, and filing the selection and image references.
#include <array>
#include <vector>

#include "commands/commands.h"
#include "engine/command_registry.h"
#include "engine/engine_state.h"
#include "events/records.h"
#include "freemode/refs.h"

namespace zorvik::engine {

// start and stop act only when no session runs, or one does; toggle and free_toggle either way.
void on_start(EngineState& st);
void on_stop(EngineState& st);
void on_toggle(EngineState& st);
void on_free_toggle_command(EngineState& st, const cmd::FreeToggle& c);
void on_show_toolbar(EngineState& st);
void on_free_image(EngineState& st, const cmd::FreeImage& c);

// `from_hotkey`: the chord finished it, so the note goes to the caret at once when a text
// field has focus; from the front end it waits for a click.
void on_free_toggle(EngineState& st, bool from_hotkey);
void on_cancel(EngineState& st);
void on_free_selection(EngineState& st);

// Reports a reference filed into the session (`free_ref`), or why it was not.
void file_ref(EngineState& st, const freemode::Filed& filed);

inline constexpr std::array kFreeCommands{
    row<cmd::Start, on_start>(),
    row<cmd::Stop, on_stop>(),
    row<cmd::Toggle, on_toggle>(),
    row<on_free_toggle_command>(),
    row<cmd::Cancel, on_cancel>(),
    row<cmd::ShowToolbar, on_show_toolbar>(),
    row<cmd::FreeSelection, on_free_selection>(),
    row<on_free_image>(),
};

// Engine exit: the session ends without a note.
void stop_free_on_exit(EngineState& st);

// The toolbar's entries: its built-in ones, then the user's buttons placed on it.
std::vector<events::ToolbarAction> palette_mode_letters(const std::vector<config::Action>& buttons);

}  // namespace zorvik::engine
