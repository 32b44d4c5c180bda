#include "hotkey/mousehook.h"

#include "hotkey/hook_slot.h"

namespace zorvik::hotkey {

using Slot = HookSlot<MouseCallback>;

Status mousehook_set_callback(MouseCallback callback) {
    return Slot::of_this_thread().set(std::move(callback), "mouse");
}

Status mousehook_clear_callback() { return Slot::of_this_thread().clear("mouse"); }

bool mouse_hook_proc(const platform::RawMouseEvent& e) {
    using K = platform::RawMouseKind;
    MouseEvent m;
    switch (e.kind) {
        case K::Move: m = {MouseEvent::Kind::Move, MouseButton::Left, e.x, e.y}; break;
        case K::LeftDown: m = {MouseEvent::Kind::Down, MouseButton::Left, e.x, e.y}; break;
        case K::LeftUp: m = {MouseEvent::Kind::Up, MouseButton::Left, 0, 0}; break;
        case K::RightDown: m = {MouseEvent::Kind::Down, MouseButton::Right, e.x, e.y}; break;
        case K::RightUp: m = {MouseEvent::Kind::Up, MouseButton::Right, 0, 0}; break;
        case K::Other: return false;
    }
    return Slot::of_this_thread().call(e.injected, m);
}

Status mouse_hook_thread(platform::InputHooks& hooks, MouseCallback callback) {
    if (Status set = mousehook_set_callback(std::move(callback)); !set) return set;
    auto st = hooks.run_mouse(mouse_hook_proc);
    if (!st) return st;
    return mousehook_clear_callback();
}

}  // namespace zorvik::hotkey
