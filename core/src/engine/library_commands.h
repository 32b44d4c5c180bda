#pragma once
// The dictionary, history, notes, statistics, export and clearing commands. Each keeps the
// commands' order on its data (engine/ordered_work.h): the dictionary has one queue, the history
// file and the notes another.
#include <array>

#include "engine/command_registry.h"
#include "engine/engine_state.h"

namespace zorvik::engine {

// Loads the user's dictionary into the state; a file that cannot be used is an `error`.
void load_user_dictionary(EngineState& st);
// The same after the settings were read again, with its summary logged; it waits its turn behind
// dictionary work still on the worker.
void reload_user_dictionary(EngineState& st);
// The `dictionary` event from the file as it is now and the loaded dictionary.
void emit_dictionary(EngineState& st);
void set_dictionary(EngineState& st, const cmd::SetDictionary& c);
void edit_dictionary(EngineState& st, const cmd::EditDictionary& c);

void get_history(EngineState& st, const cmd::GetHistory& c);
// Empties the history file, which stays.
void clear_history(EngineState& st);
void get_stats(EngineState& st);
void export_history(EngineState& st);

void get_note(EngineState& st, const cmd::GetNote& c);
void save_note(EngineState& st, const cmd::SaveNote& c);
void delete_note(EngineState& st, const cmd::DeleteNote& c);
void clear_all_notes(EngineState& st);
// A dictation's line in the history file, after the history work of the commands before it.
void keep_in_history(EngineState& st, events::HistoryEntry entry);

inline constexpr std::array kLibraryCommands{
    row<cmd::GetDictionary, emit_dictionary>(),
    row<set_dictionary>(),
    row<edit_dictionary>(),
    row<get_history>(),
    row<cmd::ClearHistory, clear_history>(),
    row<cmd::GetStats, get_stats>(),
    row<cmd::ExportHistory, export_history>(),
    row<get_note>(),
    row<save_note>(),
    row<delete_note>(),
    row<cmd::ClearNotes, clear_all_notes>(),
};

}  // namespace zorvik::engine
