#include "hotkey/keyhook.h"

#include <cstdio>
#include <cstdlib>

namespace zorvik {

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

void keyhook_set_callback(KeyboardCallback callback) {
    if (slot().running) {
        std::fputs("keyhook: callback slot replaced while its callback runs\n", stderr);
        std::abort();
    }
    slot().callback = std::move(callback);
}

void keyhook_clear_callback() {
    if (slot().running) {
        std::fputs("keyhook: callback slot cleared while its callback runs\n", stderr);
        std::abort();
    }
    slot().callback = nullptr;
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
    keyhook_set_callback(std::move(callback));
    auto st = hooks.run_keyboard(keyboard_hook_proc, swallowable);
    if (!st) return st;  // the callback stays until the thread ends
    keyhook_clear_callback();
    return {};
}

}  // namespace zorvik
