#pragma once
// The hotkey listener: one thread for the engine's life running the keyboard hook and both
// chord machines; the engine core steers it with commands and receives its decisions.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "hotkey/binding.h"
#include "hotkey/machines.h"
#include "zorvik/common/channel.h"
#include "zorvik/common/logger.h"
#include "zorvik/platform/hooks.h"

namespace zorvik::hotkey {

struct ListenerCommand {
    struct RebindDictation {
        Binding binding;
    };
    struct RebindPalette {
        Binding binding;
    };
    struct ResetPalette {};
    struct Capture {
        bool on = false;
    };
    struct Session {
        bool on = false;
    };
    struct ArmToolbar {};
    struct SwapKeyTables {
        KeyTable palette_keys;
        KeyTable toolbar_keys;
    };
    std::variant<RebindDictation, RebindPalette, ResetPalette, Capture, Session, ArmToolbar, SwapKeyTables> value;
};

struct ChordCapture {
    std::string best;
    std::size_t best_parts = 0;
    PressedSet pressed;
};

struct CaptureStep {
    std::string chord;
    bool complete = false;
};
CaptureStep capture_step(ChordCapture& c, std::uint16_t code, bool down);

struct ListenerState {
    DictationMachine dictation;
    Receiver<ListenerCommand> commands;
    std::optional<PaletteMachine> palette;
    Sender<HotkeyEvent> events;
    KeyTable palette_keys;  // as last given, unfiltered
    KeyTable toolbar_keys;
    std::optional<ChordCapture> capture;
    std::function<Millis()> clock;  // milliseconds since the listener started, for events without a time
    bool debug = false;
    std::function<void(std::string_view)> debug_out;  // one whole line per call
    std::function<void()> neutralizer;
    platform::KeyClaims swallowable;  // keys the machines may swallow next
};

// Builds the state the listener thread starts with (clock, debug sink and neutralizer left to the caller).
ListenerState make_listener_state(Binding dictation, std::optional<Binding> palette, KeyTable palette_keys,
                                  KeyTable toolbar_keys, Receiver<ListenerCommand> commands, Sender<HotkeyEvent> events,
                                  bool debug);

// `at_ms`: when the event happened on the hooks' event clock; without it, the listener's clock.
// A listener is fed times from one of the two, never both.
bool on_key_event(ListenerState& s, std::uint16_t code, bool down, std::optional<std::uint64_t> at_ms = std::nullopt);
void apply_listener_command(ListenerState& s, ListenerCommand cmd, Millis now);

// ZORVIK_HOTKEY_DEBUG: on when set to anything but "0" (empty counts as on).
bool hotkey_debug_from_env(const char* value);

struct ListenerHandles {
    Receiver<HotkeyEvent> events;
    Sender<ListenerCommand> commands;
};

// Debug lines (ZORVIK_HOTKEY_DEBUG) and a failed hook go to `log`. Fails only when the
// listener thread cannot be started.
Result<ListenerHandles> start_hotkey_listener(Binding dictation, std::optional<Binding> palette, KeyTable palette_keys,
                                              KeyTable toolbar_keys, std::shared_ptr<platform::InputHooks> hooks,
                                              Logger log);

// Each returns false once the listener thread has ended.
bool listener_rebind_dictation(const Sender<ListenerCommand>& tx, Binding b);
bool listener_rebind_palette(const Sender<ListenerCommand>& tx, Binding b);
bool listener_reset_palette(const Sender<ListenerCommand>& tx);
bool listener_set_capture(const Sender<ListenerCommand>& tx, bool on);
bool listener_set_session(const Sender<ListenerCommand>& tx, bool on);
bool listener_arm_toolbar(const Sender<ListenerCommand>& tx);
bool listener_swap_key_tables(const Sender<ListenerCommand>& tx, KeyTable palette_keys, KeyTable toolbar_keys);

// Key down and up of virtual key 0x07, which no key carries, so a lone Win tap opens nothing.
void neutralize_win_key(platform::InputHooks& hooks);

}  // namespace zorvik::hotkey
