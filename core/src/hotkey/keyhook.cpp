#include "hotkey/keyhook.h"

namespace zorvik::hotkey {

namespace {

struct Slot {
    KeyboardCallback callback;
    bool running = false;
};

Slot& slot() {
    thread_local Slot s;
    return s;
}

}  // namespace

Status keyhook_set_callback(KeyboardCallback callback) {
    if (slot().running) return fail("the keyboard hook's callback cannot be replaced while it runs");
    slot().callback = std::move(callback);
    return {};
}

Status keyhook_clear_callback() {
    if (slot().running) return fail("the keyboard hook's callback cannot be cleared while it runs");
    slot().callback = nullptr;
    return {};
}

bool keyboard_hook_proc(const platform::RawKeyEvent& e) {
    Slot& s = slot();
    if (e.injected || s.running || !s.callback) return false;
    s.running = true;
    const bool swallow = s.callback(e.vk, e.down);
    s.running = false;
    return swallow;
}

Status keyboard_hook_thread(platform::InputHooks& hooks, KeyboardCallback callback,
                            const platform::VkSet* swallowable) {
    if (Status set = keyhook_set_callback(std::move(callback)); !set) return set;
    auto st = hooks.run_keyboard(keyboard_hook_proc, swallowable);
    if (!st) return st;  // the callback stays until the thread ends
    return keyhook_clear_callback();
}

}  // namespace zorvik::hotkey
