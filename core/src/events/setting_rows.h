#pragma once
// One row per top-level setting of config.toml, in the order the file is written. Everything
// that handles settings one by one expands this table instead of naming them again:
//   config/config.h         the Config record (one optional field per row)
//   config/read.cpp         matching keys to fields; config/write.cpp the file's text
//   config/bounds.cpp       the size bounds, which follow the type
//   config/accessors.*      `effective_<key>` for rows with an environment override
//   commands/               the set_config member and its reading
//   events/engine_kinds.h   the config event member
//   engine/settings_*.cpp   applying set_config and filling the config event
// A row names types and policies by tokens only; each expansion says what they mean there,
// so this file includes nothing of the project. A new setting is a new row here; a new member of set_config
// or of the config event takes the next free position.
//
// X(key, Type, over, var, fallback, set, set_at, shown, shown_at)
//   key       the file's key, the Config field and the name on the wire
//   Type      Text, Number, Flag, Texts, Integrations, Buttons or TextMap: the value in the
//             file, in set_config and in the event, as each layer spells it (an Integrations
//             row is entries in the file, edits in set_config and statuses in the event).
//             Texts and lists are bounded (config/bounds.h); numbers and flags are not.
//   over      `env`: the variable `var` beats the stored value, `fallback` applies when neither
//             is given, and config/accessors.h declares `effective_<key>`;
//             `own`: accessors.h has its own rules, or the value is used as stored
//   set       set_config member at position `set_at`: `assigned` (a given value replaces the
//             stored one), `handled` (engine/settings_commands.cpp applies it), or `none`
//   shown     config event member at position `shown_at`: `effective` (`effective_<key>`),
//             `filled` (engine/settings_commands.cpp fills it), or `none`
// Positions count every member of the record, those outside this table included; the build
// checks that they run 0, 1, 2… without a gap or a repeat.
#define ZORVIK_SETTINGS(X)                                                                            \
    X(hotkey, Text, env, "ZORVIK_HOTKEY", "Ctrl+Win", none, _, filled, 1)                             \
    X(palette_hotkey, Text, env, "ZORVIK_PALETTE_HOTKEY", "Ctrl+Shift", none, _, filled, 3)           \
    X(model, Text, own, _, _, handled, 6, filled, 5)                                                  \
    X(vad_model, Text, own, _, _, none, _, none, _)                                                   \
    X(dictionary, Text, own, _, _, none, _, none, _)                                                  \
    X(cleanup_endpoint, Text, own, _, _, handled, 0, filled, 7)                                       \
    X(local_model_url, Text, own, _, _, handled, 4, filled, 10)                                       \
    X(local_model_name, Text, own, _, _, handled, 5, filled, 11)                                      \
    X(cleanup_token, Text, own, _, _, handled, 1, none, _)                                            \
    X(account_email, Text, own, _, _, none, _, none, _)                                               \
    X(cleanup_timeout_ms, Number, env, "ZORVIK_CLEANUP_TIMEOUT_MS", 6000, assigned, 2, effective, 13) \
    X(cleanup_escalation, Text, own, _, _, handled, 3, filled, 14)                                    \
    X(input_device, Text, own, _, _, handled, 10, filled, 20)                                         \
    X(sounds, Flag, env, "ZORVIK_SOUNDS", true, assigned, 8, effective, 17)                           \
    X(translate_language, Text, own, _, _, handled, 9, filled, 18)                                    \
    X(disabled_apps, Texts, own, _, _, handled, 11, filled, 21)                                       \
    X(hidden_buttons, Texts, own, _, _, handled, 14, none, _)                                         \
    X(shown_buttons, Texts, own, _, _, none, _, none, _)                                              \
    X(integrations, Integrations, own, _, _, handled, 12, filled, 22)                                 \
    X(buttons, Buttons, own, _, _, handled, 13, filled, 23)                                           \
    X(mode_keys, TextMap, own, _, _, handled, 15, filled, 25)

#include <cstddef>

// ZORVIK_SETTING_WHEN_<policy>(code): the code for a row whose column is a policy other than
// `none` or `own`, nothing for the others.
#define ZORVIK_SETTING_WHEN_none(...)
#define ZORVIK_SETTING_WHEN_own(...)
#define ZORVIK_SETTING_WHEN_env(...) __VA_ARGS__
#define ZORVIK_SETTING_WHEN_assigned(...) __VA_ARGS__
#define ZORVIK_SETTING_WHEN_handled(...) __VA_ARGS__
#define ZORVIK_SETTING_WHEN_effective(...) __VA_ARGS__
#define ZORVIK_SETTING_WHEN_filled(...) __VA_ARGS__
// ZORVIK_SETTING_ONLY_<policy>(code): the code only where the engine needs no hand-written
// step, `assigned` and `effective`.
#define ZORVIK_SETTING_ONLY_assigned(...) __VA_ARGS__
#define ZORVIK_SETTING_ONLY_handled(...)
#define ZORVIK_SETTING_ONLY_none(...)
#define ZORVIK_SETTING_ONLY_effective(...) __VA_ARGS__
#define ZORVIK_SETTING_ONLY_filled(...)

namespace zorvik::settings {

// Members placed by position: the position and what the expansion keeps for it.
template <typename T>
struct Placed {
    int at = 0;
    T value{};
};

// The values in position order; the build fails unless the positions are 0…N-1, each once.
template <typename T, std::size_t N>
consteval auto in_position_order(const Placed<T> (&placed)[N]) {
    struct Ordered {
        T values[N];
    } out{};
    bool seen[N] = {};
    for (const Placed<T>& p : placed) {
        if (p.at < 0 || static_cast<std::size_t>(p.at) >= N || seen[p.at]) throw "member positions must run 0..N-1";
        seen[p.at] = true;
        out.values[p.at] = p.value;
    }
    return out;
}

}  // namespace zorvik::settings
