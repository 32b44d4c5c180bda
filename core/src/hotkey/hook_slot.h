#pragma once
// The callback slot of a hook: one callback per thread (the hooks call back on the thread that
// installed them), refused while it runs so a callback cannot replace itself mid-call.
#include <fmt/format.h>

#include <string_view>
#include <utility>

#include "zorvik/common/result.h"

namespace zorvik::hotkey {

template <typename Callback>
class HookSlot {
public:
    static HookSlot& of_this_thread() {
        thread_local HookSlot s;
        return s;
    }

    // `hook` names it in the refusal: "keyboard", "mouse".
    Status set(Callback callback, std::string_view hook) {
        if (running_) return failf("the {} hook's callback cannot be replaced while it runs", hook);
        callback_ = std::move(callback);
        return {};
    }
    Status clear(std::string_view hook) {
        if (running_) return failf("the {} hook's callback cannot be cleared while it runs", hook);
        callback_ = nullptr;
        return {};
    }

    // Injected events, events with no callback and events that arrive while it runs pass (false).
    template <typename... Args>
    bool call(bool injected, Args&&... args) {
        if (injected || running_ || !callback_) return false;
        running_ = true;
        const bool swallow = callback_(std::forward<Args>(args)...);
        running_ = false;
        return swallow;
    }

private:
    Callback callback_;
    bool running_ = false;
};

}  // namespace zorvik::hotkey
