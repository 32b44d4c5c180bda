#pragma once
// The engine's command table: one row per command kind, naming the handler of its area.
//
// Each area header (`engine/<area>_commands.h`) declares its handlers, typed by their kind
// (`void on_x(EngineState&, const cmd::X&)`, or `void on_x(EngineState&)` when the members do
// not matter), and lists them in one array of rows
// (`kAreaCommands`); `engine/command_registry.cpp` gathers the areas into the table indexed
// by kind, and fails to build unless every kind of `cmd::Command` has exactly one row. The
// main loop, a hotkey action or anything else that runs a command goes through `run_command`.
#include <cstddef>
#include <type_traits>

#include "commands/commands.h"
#include "engine/engine_state.h"

namespace zorvik::engine {

// What the loop does after a command: only `shutdown` stops it.
enum class AfterCommand { Continue, Stop };

using CommandHandler = AfterCommand (*)(EngineState&, cmd::Command&);

struct CommandRow {
    std::size_t kind;  // index into cmd::kCommandTags
    CommandHandler run;
};

namespace detail {
template <typename F>
struct HandlerOf;
template <typename R, typename K>
struct HandlerOf<R (*)(EngineState&, K)> {
    using Kind = std::remove_cvref_t<K>;
    using Result = R;
};
}  // namespace detail

// The row of a typed handler: `void f(EngineState&, [const] K&)`, or one returning
// AfterCommand when it may stop the loop.
template <auto Handler>
constexpr CommandRow row() {
    using Traits = detail::HandlerOf<decltype(Handler)>;
    using K = typename Traits::Kind;
    static_assert(cmd::kind_index<K> < cmd::kCommandTags.size(), "a handler's parameter is not a command kind");
    return {cmd::kind_index<K>, [](EngineState& st, cmd::Command& c) -> AfterCommand {
                if constexpr (std::is_void_v<typename Traits::Result>) {
                    Handler(st, std::get<K>(c));
                    return AfterCommand::Continue;
                } else {
                    return Handler(st, std::get<K>(c));
                }
            }};
}

// The row of a handler that needs only the kind, not its members: `void f(EngineState&)`.
template <typename K, auto Handler>
constexpr CommandRow row() {
    static_assert(cmd::kind_index<K> < cmd::kCommandTags.size(), "not a command kind");
    return {cmd::kind_index<K>, [](EngineState& st, cmd::Command&) -> AfterCommand {
                Handler(st);
                return AfterCommand::Continue;
            }};
}

// Runs the command through its row.
AfterCommand run_command(EngineState& st, cmd::Command& command);

}  // namespace zorvik::engine
