#pragma once
// Element pick: two hook threads watch for the deciding click or Esc, a worker follows the
// element under the pointer (`pick_hover`) and replies once with the outcome, and a
// forwarder writes the hovers. Starting waits for both hooks; stopping quits them and joins
// everything against a deadline, leaving behind (and naming) what will not stop.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "events/emit.h"
#include "pick/element.h"
#include "pick/state.h"
#include "uia/uia.h"
#include "zorvik/common/channel.h"
#include "zorvik/common/clock.h"
#include "zorvik/common/result.h"
#include "zorvik/platform/hooks.h"
#include "zorvik/platform/input_grab.h"

namespace zorvik::pick {

inline constexpr std::chrono::seconds kAckWait{2};
inline constexpr std::chrono::milliseconds kJoinWait{1500};
inline constexpr std::chrono::milliseconds kHoverPoll{40};
inline constexpr std::chrono::seconds kScreenshotWait{10};
inline constexpr std::size_t kCaptureTextLimit = 20000;

inline constexpr std::string_view kMouseHook = "the mouse hook";
inline constexpr std::string_view kKeyboardHook = "the keyboard hook";
inline constexpr std::string_view kWorker = "the UIA worker";

// The worker's one reply, and the screenshot timer's message, on the main loop's channel.
struct Picked {
    PickedElement element;
};
struct Cancelled {
    std::string reason;  // "esc", "right-click", "nothing under the pointer", ...
};
// Names the pick whose element the timer waited for, so a late timer leaves a later pick alone.
struct ScreenshotTimeout {
    std::uint64_t pick = 0;
};
using PickReply = std::variant<Picked, Cancelled, ScreenshotTimeout>;

// A captured element waiting for its screenshot: when it was picked, in session seconds, and
// the number of its pick, which its screenshot timer carries.
struct PendingElement {
    PickedElement element;
    double at_secs = 0.0;
    std::uint64_t pick = 0;
};

// What a pick reaches; tests hand in fakes.
struct PickDeps {
    std::shared_ptr<platform::InputHooks> hooks;
    std::shared_ptr<platform::InputGrabber> grabber;  // absent: nothing is held, the pointer starts at (0, 0)
    // Called on the worker's thread, which owns what it makes.
    std::function<Result<std::unique_ptr<uia::Automation>>()> automation;
    events::Emit emit;
    Logger logger;
};

class PickThreads {
public:
    PickThreads() = default;
    PickThreads(const PickThreads&) = delete;
    PickThreads& operator=(const PickThreads&) = delete;
    // Stops the pick as shutdown_engine_threads does.
    ~PickThreads();

    std::shared_ptr<PickShared> shared;
    std::vector<std::string> running;  // names started, in start order; trimmed as they end
    Receiver<std::string> done;
    std::unique_ptr<platform::InputHold> hold;
    Logger logger;
    bool shut_down = false;
};

// The threads of a new pick, or "the mouse hook thread did not start"-style errors (with
// what was started already stopped again).
Result<std::unique_ptr<PickThreads>> start_engine_threads(const PickDeps& deps, Sender<PickReply> reply);
// Gives the pointer and keyboard back, quits the hooks, joins in at most two passes and
// writes "pick: … did not stop — detaching …" for threads that stay.
void shutdown_engine_threads(PickThreads& threads);
// One pass against one shared deadline; the names still running.
std::vector<std::string> join_pick_threads(PickThreads& threads, std::chrono::milliseconds wait = kJoinWait);

// Thread bodies, exposed for tests.
void pick_mouse_hook_thread(std::shared_ptr<PickShared> shared, std::shared_ptr<platform::InputHooks> hooks,
                            Sender<std::string> done, Sender<platform::HookThreadId> ack, Logger logger);
void pick_keyboard_hook_thread(std::shared_ptr<PickShared> shared, std::shared_ptr<platform::InputHooks> hooks,
                               Sender<std::string> done, Sender<platform::HookThreadId> ack, Logger logger);
void uia_pick_worker(std::shared_ptr<PickShared> shared, std::shared_ptr<PickMailbox> mailbox, Sender<PickReply> reply,
                     Sender<std::string> done, const PickDeps& deps);
void pick_hover_forwarder(std::shared_ptr<PickMailbox> mailbox, events::Emit emit);

// After `kScreenshotWait` on `clock`, sends ScreenshotTimeout{pick}; a send nobody takes is dropped.
Status spawn_screenshot_timer(Sender<PickReply> reply, std::uint64_t pick, std::shared_ptr<Clock> clock);

}  // namespace zorvik::pick
