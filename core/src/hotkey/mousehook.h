#pragma once
// The mouse hook of a thread: moves and left/right buttons reach one callback per thread,
// which may swallow them.
#include <cstdint>
#include <functional>

#include "zorvik/common/result.h"
#include "zorvik/platform/hooks.h"

namespace zorvik::hotkey {

enum class MouseButton { Left, Right };

struct MouseEvent {
    enum class Kind { Move, Down, Up };
    Kind kind = Kind::Move;
    MouseButton button = MouseButton::Left;  // Down and Up
    std::int32_t x = 0;                      // Move and Down
    std::int32_t y = 0;
    friend bool operator==(const MouseEvent&, const MouseEvent&) = default;
};

using MouseCallback = std::function<bool(const MouseEvent&)>;

Status mouse_hook_thread(platform::InputHooks& hooks, MouseCallback callback);

// One callback per thread; refused while that thread's callback runs.
Status mousehook_set_callback(MouseCallback callback);
Status mousehook_clear_callback();

// Wheel, middle and extra buttons, injected events and events with no callback pass (false).
bool mouse_hook_proc(const platform::RawMouseEvent& e);

}  // namespace zorvik::hotkey
