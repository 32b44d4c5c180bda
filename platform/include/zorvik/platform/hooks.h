#pragma once
// Global keyboard and mouse events as a low-level hook sees them: every key or button on the
// desktop, with a verdict from the callback that may swallow the event.
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "zorvik/common/result.h"

namespace zorvik::platform {

// Windows virtual-key codes; left and right modifiers have their own codes.
struct RawKeyEvent {
    std::uint16_t vk = 0;
    bool down = false;
    bool injected = false;  // synthesised by this process (see inject_keys)
    // When the key event happened, in milliseconds on the backend's own event clock (the X
    // server's), so that a busy reader does not stretch the time between two events. A backend
    // gives it for every event or for none.
    std::optional<std::uint64_t> at_ms;
};

enum class RawMouseKind { Move, LeftDown, LeftUp, RightDown, RightUp, Other };

struct RawMouseEvent {
    RawMouseKind kind = RawMouseKind::Other;  // Other: wheel, middle and extra buttons
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool injected = false;
};

using VkSet = std::bitset<256>;

// Modifier bits of a chord, either side of the keyboard alike.
namespace modifier {
inline constexpr std::uint8_t ctrl = 1, shift = 2, alt = 4, super = 8;
}

// The keys a callback may swallow. Backends that can only swallow keys they claimed in advance
// claim these; the callback's verdict on other keys is ignored there.
struct KeyClaims {
    VkSet keys;  // whatever modifiers are held
    // Claimed only while exactly `modifiers` are held (Caps Lock and Num Lock aside): a chord's
    // own keys, claimed before the chord is seen, so that a key pressed with the chord is taken
    // by the hook however late the callback gets to run.
    struct Chorded {
        std::uint8_t modifiers = 0;
        VkSet keys;
        friend bool operator==(const Chorded&, const Chorded&) = default;
    };
    std::vector<Chorded> chorded;
    friend bool operator==(const KeyClaims&, const KeyClaims&) = default;
};

using KeyHandler = std::function<bool(const RawKeyEvent&)>;
using MouseHandler = std::function<bool(const RawMouseEvent&)>;

// Identifies a thread that runs a hook loop, so other threads can end that loop. 0 is no thread.
using HookThreadId = std::uint64_t;

// The calling thread's id; from now on quits posted to it are kept until its loop takes them.
HookThreadId current_hook_thread_id();
// Ends the hook loop of that thread (now, or as soon as it starts one). False when no such thread lives.
bool post_hook_quit(HookThreadId id);

class InputHooks {
public:
    virtual ~InputHooks() = default;

    // Runs on the calling thread until a quit is posted to it or the loop fails, handing every
    // key event to `on_key` one at a time, in the order they happened. `swallowable` (read after
    // every call of `on_key`, on this thread) names the keys whose swallowing must work.
    virtual Status run_keyboard(const KeyHandler& on_key, const KeyClaims* swallowable) = 0;
    virtual Status run_mouse(const MouseHandler& on_mouse) = 0;
    // Synthesises key events; hooks of this process see them marked injected.
    virtual Status inject_keys(const std::vector<RawKeyEvent>& keys) = 0;
};

// The desktop's hooks (X11 on Linux). Connection problems surface from the run calls.
std::shared_ptr<InputHooks> system_input_hooks();

}  // namespace zorvik::platform
