#include "pick/pick.h"

#include <fmt/format.h>

#include <algorithm>
#include <thread>

#include "hotkey/keyhook.h"
#include "pick/callbacks.h"
#include "zorvik/common/text.h"
#include "zorvik/common/thread.h"

namespace zorvik::pick {
namespace {

const platform::KeyClaims& escape_only() {
    static const platform::KeyClaims keys = [] {
        platform::KeyClaims k;
        k.keys.set(kVkEscape);
        return k;
    }();
    return keys;
}

void run_hook_thread(bool mouse, const std::shared_ptr<PickShared>& shared,
                     const std::shared_ptr<platform::InputHooks>& hooks, Sender<std::string> done,
                     Sender<platform::HookThreadId> ack, const Logger& logger) {
    const platform::HookThreadId id = platform::current_hook_thread_id();
    (mouse ? shared->mouse_thread : shared->keyboard_thread).store(id);
    (void)ack.send(id);
    ack.reset();
    if (!shared->stopped.load()) {
        Status ran = hooks == nullptr ? fail("no input hooks on this desktop")
                     : mouse          ? hotkey::mouse_hook_thread(*hooks, PickMouseCallback(shared))
                             : hotkey::keyboard_hook_thread(*hooks, PickKeyboardCallback(shared), &escape_only());
        if (!ran) {
            logger(fmt::format("pick: the {} hook failed ({})", mouse ? "mouse" : "keyboard", ran.error().display()));
            shared->hook_failed = true;
            quit_hook_threads(*shared);
        }
    }
    (void)done.send(std::string(mouse ? kMouseHook : kKeyboardHook));
}

PickedElement picked(const uia::ElementInfo& e) {
    return PickedElement{e.x, e.y, e.w, e.h, e.name, e.role, e.text, e.process};
}

std::string window_hex(std::uint64_t w) { return fmt::format("{:X}", w); }

bool is_click_through(uia::Automation& uia, const uia::ElementInfo& e) {
    return e.window && uia.click_through(*e.window);
}

// Takes in where the pointer is now when it moved without the hooks seeing it (a tool that
// warps it makes no motion event): a position the hooks stored meanwhile is newer and stays.
void follow_warps(platform::InputGrabber* grabber, PickShared& shared, std::optional<platform::ScreenPoint>& polled) {
    if (grabber == nullptr) return;
    std::uint64_t before = shared.position.load();
    const auto now = grabber->pointer_position();
    if (!now || now == polled) return;
    polled = now;
    if (shared.decision() == PickKind::Hovering)
        (void)shared.position.compare_exchange_strong(before, pack_position(now->x, now->y));
}

// Follows the pointer until the pick is decided or stopped; the one reply, if any.
void follow_pointer(uia::Automation& uia, PickShared& shared, PickMailbox& mailbox, const Sender<PickReply>& reply,
                    platform::InputGrabber* grabber, const Logger& logger) {
    struct Seen {
        std::int32_t x, y, w, h;
        std::string name, role;
        bool operator==(const Seen&) const = default;
    };
    std::optional<Seen> last;
    std::uint64_t skipped = 0;  // the window last skipped; 0: none
    std::optional<platform::ScreenPoint> polled = shared.start_pointer;
    for (;;) {
        std::this_thread::sleep_for(kHoverPoll);
        if (shared.stopped.load()) {
            if (shared.hook_failed.load()) (void)reply.send(Cancelled{"a hook could not be installed"});
            return;
        }
        follow_warps(grabber, shared, polled);
        const PickKind kind = shared.decision();
        const auto [x, y] = unpack_position(shared.position.load());
        switch (kind) {
            case PickKind::Hovering: {
                const auto el = uia::element_at_point(uia, x, y, false, 0);
                if (!el) continue;
                Seen seen{el->x, el->y, el->w, el->h, el->name, el->role};
                if (last == seen) continue;
                if (is_click_through(uia, *el)) {
                    if (skipped != *el->window) {
                        logger(fmt::format("pick: skipped a click-through window — hwnd 0x{} {} ({})",
                                           window_hex(*el->window), debug_quoted(el->name), el->role));
                        skipped = *el->window;
                    }
                    continue;
                }
                mailbox.put(events::PickHover{el->x, el->y, el->w, el->h, el->name, el->role});
                last = std::move(seen);
                skipped = 0;
                continue;
            }
            case PickKind::Capture: {
                quit_hook_threads(shared);
                auto el = uia::element_at_point(uia, x, y, true, kCaptureTextLimit);
                if (!el) el = uia::element_at_point(uia, x, y, false, 0);
                if (!el) {
                    (void)reply.send(Cancelled{"nothing under the pointer"});
                } else if (is_click_through(uia, *el)) {
                    logger(fmt::format("pick: ignored a click-through window on the commit — hwnd 0x{} {} ({})",
                                       window_hex(*el->window), debug_quoted(el->name), el->role));
                    (void)reply.send(Cancelled{"nothing under the pointer"});
                } else {
                    (void)reply.send(Picked{picked(*el)});
                }
                return;
            }
            case PickKind::RightClick:
                quit_hook_threads(shared);
                (void)reply.send(Cancelled{"right-click"});
                return;
            case PickKind::Escape:
                quit_hook_threads(shared);
                (void)reply.send(Cancelled{"esc"});
                return;
        }
        return;  // a kind no callback sets
    }
}

}  // namespace

void pick_mouse_hook_thread(std::shared_ptr<PickShared> shared, std::shared_ptr<platform::InputHooks> hooks,
                            Sender<std::string> done, Sender<platform::HookThreadId> ack, Logger logger) {
    run_hook_thread(true, shared, hooks, std::move(done), std::move(ack), logger);
}

void pick_keyboard_hook_thread(std::shared_ptr<PickShared> shared, std::shared_ptr<platform::InputHooks> hooks,
                               Sender<std::string> done, Sender<platform::HookThreadId> ack, Logger logger) {
    run_hook_thread(false, shared, hooks, std::move(done), std::move(ack), logger);
}

void uia_pick_worker(std::shared_ptr<PickShared> shared, std::shared_ptr<PickMailbox> mailbox, Sender<PickReply> reply,
                     Sender<std::string> done, const PickDeps& deps) {
    const Logger logger = deps.logger ? deps.logger : quiet_logger();
    Result<std::unique_ptr<uia::Automation>> uia =
        deps.automation ? deps.automation() : std::unexpected(Error("no accessibility layer on this desktop"));
    if (!uia) {
        if (deps.emit)
            deps.emit(events::Error{fmt::format("free: element pick needs UI Automation ({})", uia.error().display())});
        quit_hook_threads(*shared);
        (void)reply.send(Cancelled{"uia unavailable"});
    } else {
        follow_pointer(**uia, *shared, *mailbox, reply, deps.grabber.get(), logger);
        uia->reset();
    }
    mailbox->close();
    (void)done.send(std::string(kWorker));
    reply.reset();
}

void pick_hover_forwarder(std::shared_ptr<PickMailbox> mailbox, events::Emit emit) {
    while (auto e = mailbox->take())
        if (emit) emit(*e);
}

Result<std::unique_ptr<PickThreads>> start_engine_threads(const PickDeps& deps, Sender<PickReply> reply) {
    auto t = std::make_unique<PickThreads>();
    t->logger = deps.logger ? deps.logger : quiet_logger();
    t->shared = std::make_shared<PickShared>();
    if (deps.grabber) {
        t->shared->start_pointer = deps.grabber->pointer_position();
        if (const auto& p = t->shared->start_pointer) t->shared->position = pack_position(p->x, p->y);
    }
    auto [done_tx, done_rx] = make_channel<std::string>();
    t->done = std::move(done_rx);

    // Stops what already runs, then hands back the error.
    auto abandon = [&t](Error e) -> Result<std::unique_ptr<PickThreads>> {
        shutdown_engine_threads(*t);
        return std::unexpected(std::move(e));
    };

    for (const bool mouse : {true, false}) {
        t->running.emplace_back(mouse ? kMouseHook : kKeyboardHook);
        auto [ack_tx, ack_rx] = make_channel<platform::HookThreadId>();
        Status spawned = spawn_detached([mouse, shared = t->shared, hooks = deps.hooks, done = done_tx,
                                         ack = std::move(ack_tx), logger = t->logger]() mutable {
            run_hook_thread(mouse, shared, hooks, std::move(done), std::move(ack), logger);
        });
        const std::string which = mouse ? "mouse" : "keyboard";
        if (!spawned) {
            t->running.pop_back();
            return abandon(Error(fmt::format("the {} hook thread did not start", which), spawned.error()));
        }
        auto [status, id] = ack_rx.recv_timeout(kAckWait);
        if (status != RecvStatus::Ok) {
            Error why(status == RecvStatus::Timeout ? "no word from it within 2s" : "it ended without a word");
            return abandon(Error(fmt::format("the {} hook thread did not start", which), std::move(why)));
        }
        (mouse ? t->shared->mouse_thread : t->shared->keyboard_thread).store(*id);
    }

    if (deps.grabber) {
        auto hold = deps.grabber->hold();
        if (!hold) return abandon(Error("the pointer and keyboard could not be held", hold.error()));
        t->hold = std::move(*hold);
    }

    t->running.emplace_back(kWorker);
    auto mailbox = std::make_shared<PickMailbox>();
    if (Status s = spawn_detached([mailbox, emit = deps.emit] { pick_hover_forwarder(mailbox, emit); }); !s) {
        t->running.pop_back();
        return abandon(s.error());
    }
    Status worker =
        spawn_detached([shared = t->shared, mailbox, reply = std::move(reply), done = done_tx, deps]() mutable {
            uia_pick_worker(shared, mailbox, std::move(reply), std::move(done), deps);
        });
    if (!worker) {
        mailbox->close();
        t->running.pop_back();
        return abandon(worker.error());
    }
    return t;
}

std::vector<std::string> join_pick_threads(PickThreads& t, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!t.running.empty()) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= decltype(left)::zero()) break;
        auto [status, name] = t.done.recv_timeout(left);
        if (status != RecvStatus::Ok) break;
        if (const auto it = std::find(t.running.begin(), t.running.end(), *name); it != t.running.end())
            t.running.erase(it);
    }
    return t.running;
}

void shutdown_engine_threads(PickThreads& t) {
    if (t.shut_down || !t.shared) return;
    t.shut_down = true;
    t.hold.reset();
    quit_hook_threads(*t.shared);
    auto left = join_pick_threads(t);
    for (const std::string& name : left) {
        platform::HookThreadId id = 0;
        if (name == kMouseHook) id = t.shared->mouse_thread.load();
        if (name == kKeyboardHook) id = t.shared->keyboard_thread.load();
        if (id != 0) (void)platform::post_hook_quit(id);
    }
    if (!left.empty()) left = join_pick_threads(t);
    if (left.empty()) return;
    std::string names;
    for (std::size_t i = 0; i < left.size(); ++i) names += (i ? " and " : "") + left[i];
    t.logger(fmt::format("pick: {} did not stop — detaching (a global hook may stay installed until restart)", names));
}

PickThreads::~PickThreads() { shutdown_engine_threads(*this); }

Status spawn_screenshot_timer(Sender<PickReply> reply, std::uint64_t pick, std::shared_ptr<Clock> clock) {
    return spawn_detached([reply = std::move(reply), pick, clock = std::move(clock)] {
        clock->sleep_for(kScreenshotWait);
        (void)reply.send(ScreenshotTimeout{pick});
    });
}

}  // namespace zorvik::pick
