#pragma once
// The named commands the pages call: names, parameters in the order they are taken, where the
// body runs and what kind of reply it gives. Plain data, so tests can walk the whole table.
#include <cstdint>
#include <span>
#include <string_view>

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
enum class StateKind : std::uint8_t { None, Core, Capture, Tip, Translate, Notice, Usage, Pick, RecPill, Recorder };

struct Param {
    std::string_view key;
    ParamType type;
    StateKind state = StateKind::None;
};

enum class Runs { Sync, Async };
// Null: answers null. Json: a JSON value. Bytes: raw bytes (an array buffer in the page).
enum class ReplyKind { Null, Json, Bytes };

struct CommandSpec {
    std::string_view name;
    std::span<const Param> params;
    Runs runs;
    ReplyKind reply;
    // False for the commands that never answer with an error once their arguments are taken.
    bool can_fail;
};

// Every command, in table order.
std::span<const CommandSpec> all_commands();

// Exact, case-sensitive lookup; nullptr for any other name.
const CommandSpec* find_command(std::string_view name);

std::string_view param_type_name(ParamType t);

}  // namespace zorvik::shell
