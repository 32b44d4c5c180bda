#pragma once
// The keyboard hook of a thread: one callback per thread decides, for every real key event on
// the desktop, whether it is swallowed.
#include <cstdint>
#include <functional>
#include <optional>

#include "zorvik/common/result.h"
#include "zorvik/platform/hooks.h"

namespace zorvik::hotkey {

// (virtual-key code, went down) -> true to swallow.
using KeyboardCallback = std::function<bool(std::uint16_t, bool)>;
// The same, also given when the event happened on the hooks' event clock (absent when the
// desktop gives no such time).
using TimedKeyboardCallback = std::function<bool(std::uint16_t, bool, std::optional<std::uint64_t>)>;

// Installs the callback and the hook on this thread and runs until a quit is posted to the
// thread (platform::post_hook_quit) or the loop fails. `swallowable` may change from inside the callback.
Status keyboard_hook_thread(platform::InputHooks& hooks, TimedKeyboardCallback callback,
                            const platform::KeyClaims* swallowable = nullptr);
Status keyboard_hook_thread(platform::InputHooks& hooks, KeyboardCallback callback,
                            const platform::KeyClaims* swallowable = nullptr);

// One callback per thread; refused while that thread's callback runs.
Status keyhook_set_callback(TimedKeyboardCallback callback);
Status keyhook_set_callback(KeyboardCallback callback);
Status keyhook_clear_callback();

// What the hook does with one event: injected events and events with no callback pass (false).
bool keyboard_hook_proc(const platform::RawKeyEvent& e);

}  // namespace zorvik::hotkey
