#include "hotkey/mousehook.h"

namespace zorvik::hotkey {

namespace {

struct Slot {
    MouseCallback callback;
    bool running = false;
};

Slot& slot() {
    thread_local Slot s;
    return s;
}

}  // namespace

Status mousehook_set_callback(MouseCallback callback) {
    if (slot().running) return fail("the mouse hook's callback cannot be replaced while it runs");
    slot().callback = std::move(callback);
    return {};
}

Status mousehook_clear_callback() {
    if (slot().running) return fail("the mouse hook's callback cannot be cleared while it runs");
    slot().callback = nullptr;
    return {};
}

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
    Slot& s = slot();
    if (e.injected || s.running || !s.callback) return false;
    s.running = true;
    const bool swallow = s.callback(m);
    s.running = false;
    return swallow;
}

Status mouse_hook_thread(platform::InputHooks& hooks, MouseCallback callback) {
    if (Status set = mousehook_set_callback(std::move(callback)); !set) return set;
    auto st = hooks.run_mouse(mouse_hook_proc);
    if (!st) return st;
    return mousehook_clear_callback();
}

}  // namespace zorvik::hotkey
