#pragma once
// The named commands the pages call, one row each: the name, the parameters in the order they
// are taken, who may call it, where the body runs, what kind of reply it gives and the body
// itself. A new command is one row here (with its body) and one line of the contract's list.
#include <cstdint>
#include <span>
#include <string_view>

#include "surface/call.h"

namespace zorvik::shell {

enum class ParamType {
    App,    // the application handle; never read from the page
    State,  // a managed state looked up by type; the key only names it in errors
    Text,
    Bool,
    U64,
    F64,
    Json,     // any JSON value, null included
    UiPrefs,  // the window preferences record
    OptText,
    OptBool,
    OptU32,
    OptU64,
    OptF64,
};

// Which managed state a State parameter wants.
enum class StateKind : std::uint8_t {
    None,
    EngineLink,
    Capture,
    Tip,
    Translate,
    Notice,
    Usage,
    Pick,
    RecPill,
    Recorder
};

class ManagedStates;
// Whether the state a State parameter wants is registered (None: always). Defined beside the
// registration of those states (command_table/feature_states.cpp), which alone knows them all.
bool state_present(ManagedStates& states, StateKind kind);

struct Param {
    std::string_view key;
    ParamType type;
    StateKind state = StateKind::None;
};

// Who may call a command. The program's own commands answer every page of the embedded
// bundle (pages from anywhere else are refused before the table is read); the plug-in
// commands have their per-window sets in permissions.h.
enum class Callers { BundlePages };

enum class Runs { Sync, Async };
// Null: answers null. Json: a JSON value. Bytes: raw bytes (an array buffer in the page).
enum class ReplyKind { Null, Json, Bytes };

class Surface;
class Args;
// A command's body: runs with its arguments taken and its states present.
using Handler = Reply (*)(Surface&, const Args&);

struct CommandSpec {
    std::string_view name;
    std::span<const Param> params;
    Callers callers;
    Runs runs;
    ReplyKind reply;
    // False for the commands that never answer with an error once their arguments are taken.
    bool can_fail;
    Handler handler;
};

// Every command, in table order.
std::span<const CommandSpec> all_commands();

// Exact, case-sensitive lookup; nullptr for any other name.
const CommandSpec* find_command(std::string_view name);
// The same lookup in any list of rows.
const CommandSpec* find_command_in(std::span<const CommandSpec> commands, std::string_view name);

std::string_view param_type_name(ParamType t);

}  // namespace zorvik::shell
