#pragma once
// The dictation and palette chord machines: plain data fed one key event at a time.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "hotkey/binding.h"

namespace zorvik::hotkey {

// Milliseconds on the listener's event clock (the desktop's event times, or since the listener started).
using Millis = std::uint64_t;

inline constexpr Millis kTapMs = 300;
inline constexpr Millis kDoubleTapMs = 400;
inline constexpr Millis kPaletteGraceMs = 300;
inline constexpr Millis kActionWindowMs = 5000;
inline constexpr Millis kToolbarWindowMs = 6000;

struct HotkeyEvent {
    struct Engage {
        friend bool operator==(Engage, Engage) = default;
    };
    struct Release {
        friend bool operator==(Release, Release) = default;
    };
    struct HandsFree {
        friend bool operator==(HandsFree, HandsFree) = default;
    };
    struct Action {
        ActionId id;
        friend bool operator==(const Action&, const Action&) = default;
    };
    struct Toolbar {
        bool open = false;
        friend bool operator==(Toolbar, Toolbar) = default;
    };
    struct Palette {
        bool open = false;
        bool pinned = false;
        friend bool operator==(Palette, Palette) = default;
    };
    struct Captured {
        std::string chord;
        bool complete = false;
        friend bool operator==(const Captured&, const Captured&) = default;
    };
    std::variant<Engage, Release, HandsFree, Action, Toolbar, Palette, Captured> value;

    friend bool operator==(const HotkeyEvent&, const HotkeyEvent&) = default;
};

// " ENGAGE"-style word of the debug line ("" for events without one).
const char* debug_word(const HotkeyEvent& e);

enum class KeyVerdict { Pass, Suppress };

struct DictationMachine {
    bool last_was_tap = false;
    Millis last_release = 0;
    std::optional<std::pair<std::uint16_t, Millis>> recent_action_key;
    bool toolbar_armed = false;
    Millis toolbar_deadline = 0;
    Binding binding;
    KeyTable action_keys;
    KeyTable toolbar_keys;
    PressedSet pressed;
    Millis engaged_at = 0;
    PressedSet swallowed;
    bool chord_held = false;
    bool swallow_release = false;
    bool action_used = false;
    bool session = false;

    DictationMachine() = default;
    DictationMachine(Binding b, const KeyTable& palette_keys, const KeyTable& toolbar);

    // Keeps `session`; clears everything else.
    DictationMachine rebuilt(Binding b, const KeyTable& palette_keys, const KeyTable& toolbar) const;
    void swap_key_tables(const KeyTable& palette_keys, const KeyTable& toolbar);
    void set_session(bool on);
    void arm_toolbar(Millis now);
};

struct DictationStep {
    std::optional<HotkeyEvent> event;
    KeyVerdict verdict = KeyVerdict::Pass;
    bool neutralize = false;
};
DictationStep dictation_step(DictationMachine& m, std::uint16_t code, bool down, Millis now);

struct PaletteMachine {
    bool last_was_tap = false;
    Millis last_release = 0;
    Binding binding;
    KeyTable keys;
    PressedSet pressed;
    PressedSet swallowed;
    Millis engaged_at = 0;
    bool chord_held = false;
    bool other_key = false;
    bool open = false;
    bool pinned = false;
    bool suspended = false;

    PaletteMachine() = default;
    PaletteMachine(Binding b, const KeyTable& palette_keys);

    void swap_key_tables(const KeyTable& palette_keys);
    void reset();
    void set_session(bool on);
};

struct PaletteStep {
    std::optional<HotkeyEvent> event;
    KeyVerdict verdict = KeyVerdict::Pass;
};
PaletteStep palette_step(PaletteMachine& m, std::uint16_t code, bool down, Millis now);

}  // namespace zorvik::hotkey
