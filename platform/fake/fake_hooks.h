#pragma once
// Hooks that tests drive: events are fed from the test thread and handled by whichever thread
// runs the loop; feeding waits for the verdict.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <variant>

#include "zorvik/platform/hooks.h"

namespace zorvik::platform::fake {

class FakeInputHooks : public InputHooks {
public:
    Status run_keyboard(const KeyHandler& on_key, const KeyClaims* swallowable) override;
    Status run_mouse(const MouseHandler& on_mouse) override;
    Status inject_keys(const std::vector<RawKeyEvent>& keys) override;

    // The verdict (true: swallowed), or nullopt when no loop took the event within 5 s.
    std::optional<bool> key(std::uint16_t vk, bool down, bool injected = false,
                            std::optional<std::uint64_t> at_ms = std::nullopt);
    std::optional<bool> mouse(RawMouseEvent e);
    // Waits until a keyboard (or mouse) loop runs.
    bool wait_keyboard_running(std::chrono::milliseconds limit = std::chrono::seconds(5));
    bool wait_mouse_running(std::chrono::milliseconds limit = std::chrono::seconds(5));

    // The next run call fails at once with this error.
    void fail_next_run(Error e);

    std::vector<RawKeyEvent> injected() const;
    KeyClaims swallowable() const;
    int keyboard_loops_ended() const;

private:
    struct Item {
        std::variant<RawKeyEvent, RawMouseEvent> event;
        bool wants_verdict = true;
        std::uint64_t seq = 0;
    };
    Status run(bool keyboard, const KeyHandler* on_key, const KeyClaims* swallowable, const MouseHandler* on_mouse);
    std::optional<bool> feed(std::variant<RawKeyEvent, RawMouseEvent> e, bool keyboard);
    bool wait_running(bool keyboard, std::chrono::milliseconds limit);

    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Item> key_queue_, mouse_queue_;
    std::uint64_t next_seq_ = 1;
    std::uint64_t done_seq_ = 0;
    bool last_verdict_ = false;
    bool keyboard_running_ = false, mouse_running_ = false;
    int keyboard_loops_ended_ = 0;
    std::optional<Error> fail_next_;
    std::vector<RawKeyEvent> injected_;
    KeyClaims swallowable_;
};

}  // namespace zorvik::platform::fake
