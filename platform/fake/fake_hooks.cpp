#include "fake_hooks.h"

#include "zorvik/platform/hook_threads.h"

namespace zorvik::platform::fake {

Status FakeInputHooks::run_keyboard(const KeyHandler& on_key, const KeyClaims* swallowable) {
    return run(true, &on_key, swallowable, nullptr);
}

Status FakeInputHooks::run_mouse(const MouseHandler& on_mouse) { return run(false, nullptr, nullptr, &on_mouse); }

Status FakeInputHooks::run(bool keyboard, const KeyHandler* on_key, const KeyClaims* swallowable,
                           const MouseHandler* on_mouse) {
    auto quit = current_quit_queue();
    std::unique_lock lk(mu_);
    if (fail_next_) {
        Error e = std::move(*fail_next_);
        fail_next_.reset();
        return std::unexpected(std::move(e));
    }
    bool quit_flag = false;
    lk.unlock();
    quit->set_waker([this, &quit_flag] {
        std::lock_guard g(mu_);
        quit_flag = true;
        cv_.notify_all();
    });
    lk.lock();
    auto& queue = keyboard ? key_queue_ : mouse_queue_;
    (keyboard ? keyboard_running_ : mouse_running_) = true;
    if (swallowable) swallowable_ = *swallowable;
    cv_.notify_all();
    while (true) {
        cv_.wait(lk, [&] { return quit_flag || !queue.empty(); });
        if (quit_flag) break;
        Item item = std::move(queue.front());
        queue.pop_front();
        lk.unlock();
        bool verdict = false;
        if (keyboard)
            verdict = (*on_key)(std::get<RawKeyEvent>(item.event));
        else
            verdict = (*on_mouse)(std::get<RawMouseEvent>(item.event));
        lk.lock();
        if (swallowable) swallowable_ = *swallowable;
        if (item.wants_verdict) {
            done_seq_ = item.seq;
            last_verdict_ = verdict;
            cv_.notify_all();
        }
    }
    (keyboard ? keyboard_running_ : mouse_running_) = false;
    if (keyboard) ++keyboard_loops_ended_;
    lk.unlock();
    quit->set_waker(nullptr);
    quit->take();
    return {};
}

std::optional<bool> FakeInputHooks::feed(std::variant<RawKeyEvent, RawMouseEvent> e, bool keyboard) {
    std::unique_lock lk(mu_);
    const std::uint64_t seq = next_seq_++;
    (keyboard ? key_queue_ : mouse_queue_).push_back({std::move(e), true, seq});
    cv_.notify_all();
    if (!cv_.wait_for(lk, std::chrono::seconds(5), [&] { return done_seq_ == seq; })) return std::nullopt;
    return last_verdict_;
}

std::optional<bool> FakeInputHooks::key(std::uint16_t vk, bool down, bool injected,
                                        std::optional<std::uint64_t> at_ms) {
    return feed(RawKeyEvent{vk, down, injected, at_ms}, true);
}

std::optional<bool> FakeInputHooks::mouse(RawMouseEvent e) { return feed(e, false); }

Status FakeInputHooks::inject_keys(const std::vector<RawKeyEvent>& keys) {
    std::lock_guard lk(mu_);
    for (auto k : keys) {
        k.injected = true;
        injected_.push_back(k);
        // Like the desktop: the hook sees its own injections, marked, after the current event.
        key_queue_.push_back({k, false, 0});
    }
    cv_.notify_all();
    return {};
}

bool FakeInputHooks::wait_running(bool keyboard, std::chrono::milliseconds limit) {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, limit, [&] { return keyboard ? keyboard_running_ : mouse_running_; });
}

bool FakeInputHooks::wait_keyboard_running(std::chrono::milliseconds limit) { return wait_running(true, limit); }
bool FakeInputHooks::wait_mouse_running(std::chrono::milliseconds limit) { return wait_running(false, limit); }

void FakeInputHooks::fail_next_run(Error e) {
    std::lock_guard lk(mu_);
    fail_next_ = std::move(e);
}

std::vector<RawKeyEvent> FakeInputHooks::injected() const {
    std::lock_guard lk(mu_);
    return injected_;
}

KeyClaims FakeInputHooks::swallowable() const {
    std::lock_guard lk(mu_);
    return swallowable_;
}

int FakeInputHooks::keyboard_loops_ended() const {
    std::lock_guard lk(mu_);
    return keyboard_loops_ended_;
}

}  // namespace zorvik::platform::fake
