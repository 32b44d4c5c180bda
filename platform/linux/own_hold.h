#pragma once
// Whether this process holds the pointer or the keyboard right now (input_grab_x11.cpp).
// While it does, the hooks' passive grabs cannot fire, so they take presses from the raw events.
#include <atomic>

namespace zorvik::platform::x11 {

std::atomic<bool>& own_pointer_hold();
std::atomic<bool>& own_keyboard_hold();

}  // namespace zorvik::platform::x11
