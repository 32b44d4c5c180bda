#include "hotkey/keyhook.h"

#include "hotkey/hook_slot.h"

namespace zorvik::hotkey {

using Slot = HookSlot<TimedKeyboardCallback>;

namespace {

TimedKeyboardCallback untimed(KeyboardCallback callback) {
    if (!callback) return nullptr;
    return [callback = std::move(callback)](std::uint16_t vk, bool down, std::optional<std::uint64_t>) {
        return callback(vk, down);
    };
}

}  // namespace

Status keyhook_set_callback(TimedKeyboardCallback callback) {
    return Slot::of_this_thread().set(std::move(callback), "keyboard");
}

Status keyhook_set_callback(KeyboardCallback callback) { return keyhook_set_callback(untimed(std::move(callback))); }

Status keyhook_clear_callback() { return Slot::of_this_thread().clear("keyboard"); }

bool keyboard_hook_proc(const platform::RawKeyEvent& e) {
    return Slot::of_this_thread().call(e.injected, e.vk, e.down, e.at_ms);
}

Status keyboard_hook_thread(platform::InputHooks& hooks, KeyboardCallback callback,
                            const platform::KeyClaims* swallowable) {
    return keyboard_hook_thread(hooks, untimed(std::move(callback)), swallowable);
}

Status keyboard_hook_thread(platform::InputHooks& hooks, TimedKeyboardCallback callback,
                            const platform::KeyClaims* swallowable) {
    if (Status set = keyhook_set_callback(std::move(callback)); !set) return set;
    auto st = hooks.run_keyboard(keyboard_hook_proc, swallowable);
    if (!st) return st;  // the callback stays until the thread ends
    return keyhook_clear_callback();
}

}  // namespace zorvik::hotkey
