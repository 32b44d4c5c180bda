#include "pick/state.h"

namespace zorvik::pick {

void quit_hook_threads(PickShared& shared) {
    if (shared.stopped.exchange(true)) return;
    for (const auto* id : {&shared.mouse_thread, &shared.keyboard_thread})
        if (const auto t = id->load(); t != 0) (void)platform::post_hook_quit(t);
}

void PickMailbox::put(events::Event e) {
    {
        std::lock_guard lk(mu_);
        if (poisoned_) return;
        try {
            slot_.reset();
            slot_.emplace(std::move(e));
        } catch (...) {
            poisoned_ = true;
            slot_.reset();
        }
    }
    cv_.notify_one();
}

std::optional<events::Event> PickMailbox::take() {
    std::unique_lock lk(mu_);
    cv_.wait(lk, [&] { return poisoned_ || slot_ || closed_; });
    if (poisoned_ || !slot_) return std::nullopt;
    std::optional<events::Event> e = std::move(slot_);
    slot_.reset();
    return e;
}

void PickMailbox::close() {
    {
        std::lock_guard lk(mu_);
        closed_ = true;
    }
    cv_.notify_one();
}

}  // namespace zorvik::pick
