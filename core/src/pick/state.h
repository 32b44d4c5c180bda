#pragma once
// What the threads of one pick share: the pointer, the decision, the stop flag, and the
// one-slot hand-off of hover events from the worker to the forwarder.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

#include "events/events.h"
#include "zorvik/platform/hooks.h"
#include "zorvik/platform/input_grab.h"

namespace zorvik::pick {

// How the pick was decided; set once, by whichever hook callback sees its event first.
enum class PickKind : std::uint8_t { Hovering = 0, Capture = 1, RightClick = 2, Escape = 3 };

// x in the upper half, y in the lower, each as its 32-bit pattern, so one atomic holds both.
constexpr std::uint64_t pack_position(std::int32_t x, std::int32_t y) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) | static_cast<std::uint32_t>(y);
}
constexpr std::pair<std::int32_t, std::int32_t> unpack_position(std::uint64_t p) {
    return {static_cast<std::int32_t>(static_cast<std::uint32_t>(p >> 32)),
            static_cast<std::int32_t>(static_cast<std::uint32_t>(p))};
}

struct PickShared {
    std::atomic<std::uint64_t> position{0};
    std::atomic<platform::HookThreadId> mouse_thread{0};
    std::atomic<platform::HookThreadId> keyboard_thread{0};
    std::atomic<std::uint8_t> kind{0};
    std::atomic<bool> stopped{false};
    std::atomic<bool> hook_failed{false};
    // The pointer as the grabber read it when the pick started (nothing: unread); set before
    // the threads start, then only read.
    std::optional<platform::ScreenPoint> start_pointer;

    // From Hovering to `k`; false when the pick was already decided.
    bool decide(PickKind k) {
        std::uint8_t hovering = 0;
        return kind.compare_exchange_strong(hovering, static_cast<std::uint8_t>(k));
    }
    PickKind decision() const { return static_cast<PickKind>(kind.load()); }
};

// Marks the pick stopped and, for the caller that stopped it, ends both hook loops.
void quit_hook_threads(PickShared& shared);

// Holds at most one event: a newer one replaces the one not yet taken, so a slow reader of
// the event stream only ever sees the newest hover.
class PickMailbox {
public:
    void put(events::Event e);
    // The next event; waits for one, and gives nothing once closed and empty (or poisoned).
    std::optional<events::Event> take();
    // Lets the taker end after the event still waiting.
    void close();

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::optional<events::Event> slot_;
    bool closed_ = false;
    bool poisoned_ = false;  // a put that failed half-way; nothing more is handed out
};

}  // namespace zorvik::pick
