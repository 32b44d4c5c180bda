// Element pick with fake hooks, a fake desktop and a fake grabber.
#include "pick/pick.h"

#include <gtest/gtest.h>

#include <latch>
#include <mutex>
#include <thread>

#include "fake_hooks.h"
#include "fake_input_grab.h"
#include "pick/callbacks.h"
#include "zorvik/platform/hook_threads.h"
#include "zorvik/test_support/slow.h"

using namespace zorvik;
using namespace zorvik::pick;
using platform::RawMouseEvent;
using platform::RawMouseKind;
using namespace std::chrono_literals;

namespace {

// Controls at fixed rectangles; windows marked click-through.
class DeskFocus final : public platform::Focus {
public:
    struct Control {
        platform::PointedElement el;
    };
    std::optional<platform::ForegroundWindow> foreground_window() override { return std::nullopt; }
    std::optional<platform::FocusedElement> focused_element() override { return std::nullopt; }
    std::optional<std::string> focused_value() override { return std::nullopt; }
    std::optional<std::vector<std::string>> selection(std::size_t) override { return std::nullopt; }
    std::optional<platform::PointedElement> element_at(std::int32_t x, std::int32_t y, std::size_t max_len) override {
        std::lock_guard lk(*mu);
        for (const auto& c : *controls)
            if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) {
                auto e = c;
                if (max_len == 0) e.document_text.reset();
                return e;
            }
        return std::nullopt;
    }
    bool click_through(std::uint64_t window) override { return window == overlay; }

    std::shared_ptr<std::mutex> mu = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<platform::PointedElement>> controls =
        std::make_shared<std::vector<platform::PointedElement>>();
    std::uint64_t overlay = 0;
};

platform::PointedElement control(std::string name, std::int32_t control_type, std::int32_t left, std::int32_t top,
                                 std::uint64_t window = 0x42) {
    platform::PointedElement e;
    e.name = std::move(name);
    e.control_type = control_type;
    e.left = left;
    e.top = top;
    e.right = left + 100;
    e.bottom = top + 30;
    e.root_window = window;
    e.document_text = "text of " + *e.name;
    return e;
}

struct Recorded {
    std::mutex mu;
    std::vector<events::Event> events;
    std::vector<std::string> lines;
    std::vector<events::Event> snapshot() {
        std::lock_guard lk(mu);
        return events;
    }
    std::vector<std::string> log() {
        std::lock_guard lk(mu);
        return lines;
    }
};

std::vector<events::PickHover> hovers(const std::vector<events::Event>& all) {
    std::vector<events::PickHover> out;
    for (const auto& e : all)
        if (const auto* h = std::get_if<events::PickHover>(&e)) out.push_back(*h);
    return out;
}

struct Rig {
    std::shared_ptr<platform::fake::FakeInputHooks> hooks = std::make_shared<platform::fake::FakeInputHooks>();
    std::shared_ptr<platform::fake::FakeInputGrabber> grabber = std::make_shared<platform::fake::FakeInputGrabber>();
    DeskFocus desk;
    std::shared_ptr<Recorded> rec = std::make_shared<Recorded>();
    Sender<PickReply> reply_tx;
    Receiver<PickReply> reply_rx;
    std::optional<Error> no_automation;

    Rig() {
        auto [tx, rx] = make_channel<PickReply>();
        reply_tx = std::move(tx);
        reply_rx = std::move(rx);
        desk.controls->push_back(control("Message", 50004, 10, 10));
        desk.controls->push_back(control("Press me", 50000, 10, 50));
    }

    PickDeps deps() {
        PickDeps d;
        d.hooks = hooks;
        d.grabber = grabber;
        d.automation = [desk = desk, no = no_automation]() -> Result<std::unique_ptr<uia::Automation>> {
            if (no) return std::unexpected(*no);
            return std::make_unique<DeskFocus>(desk);
        };
        d.emit = [rec = rec](const events::Event& e) {
            std::lock_guard lk(rec->mu);
            rec->events.push_back(e);
        };
        d.logger = [rec = rec](std::string_view line) {
            std::lock_guard lk(rec->mu);
            rec->lines.emplace_back(line);
        };
        return d;
    }

    std::unique_ptr<PickThreads> start() {
        auto t = start_engine_threads(deps(), reply_tx);
        EXPECT_TRUE(t.has_value()) << (t ? "" : t.error().display());
        if (!t) return nullptr;
        EXPECT_TRUE(hooks->wait_mouse_running());
        EXPECT_TRUE(hooks->wait_keyboard_running());
        return std::move(*t);
    }

    std::optional<PickReply> reply(std::chrono::milliseconds wait = 3s) { return reply_rx.recv_timeout(wait).second; }

    void move_to(std::int32_t x, std::int32_t y) { EXPECT_EQ(hooks->mouse({RawMouseKind::Move, x, y, false}), false); }

    // Polls until `pred` holds for the recorded events, at most 3 s.
    bool wait_events(const std::function<bool(const std::vector<events::Event>&)>& pred) {
        for (int i = 0; i < 300; ++i) {
            if (pred(rec->snapshot())) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
};

}  // namespace

TEST(PickCallbacks, OnlyTheFirstDecidingEventCountsAndIsSwallowed) {
    using hotkey::MouseButton;
    using hotkey::MouseEvent;
    using K = MouseEvent::Kind;
    struct Step {
        std::variant<std::pair<std::uint16_t, bool>, MouseEvent> event;
        bool swallowed;
        PickKind kind_after;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"esc held: one cancel, repeats and release swallowed, other keys pass",
         {{std::pair{std::uint16_t{65}, true}, false, PickKind::Hovering},
          {std::pair{kVkEscape, true}, true, PickKind::Escape},
          {std::pair{kVkEscape, true}, true, PickKind::Escape},
          {std::pair{kVkEscape, false}, true, PickKind::Escape},
          {std::pair{kVkEscape, true}, false, PickKind::Escape},
          {std::pair{kVkEscape, false}, false, PickKind::Escape}}},
        {"left click: press and its release swallowed, moves pass",
         {{MouseEvent{K::Move, MouseButton::Left, 5, 6}, false, PickKind::Hovering},
          {MouseEvent{K::Up, MouseButton::Left, 0, 0}, false, PickKind::Hovering},
          {MouseEvent{K::Down, MouseButton::Left, 7, 8}, true, PickKind::Capture},
          {MouseEvent{K::Down, MouseButton::Right, 7, 8}, false, PickKind::Capture},
          {MouseEvent{K::Up, MouseButton::Right, 0, 0}, false, PickKind::Capture},
          {MouseEvent{K::Up, MouseButton::Left, 0, 0}, true, PickKind::Capture},
          {MouseEvent{K::Up, MouseButton::Left, 0, 0}, false, PickKind::Capture}}},
        {"right click cancels; a later Esc changes nothing",
         {{MouseEvent{K::Down, MouseButton::Right, 1, 1}, true, PickKind::RightClick},
          {std::pair{kVkEscape, true}, true, PickKind::RightClick}}},
    };
    for (const auto& c : cases) {
        auto shared = std::make_shared<PickShared>();
        PickKeyboardCallback keys(shared);
        PickMouseCallback mouse(shared);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            const bool got = std::visit(
                [&](const auto& e) {
                    if constexpr (std::is_same_v<std::decay_t<decltype(e)>, MouseEvent>)
                        return mouse(e);
                    else
                        return keys(e.first, e.second);
                },
                s.event);
            EXPECT_EQ(got, s.swallowed) << c.name << ", step " << i;
            EXPECT_EQ(shared->decision(), s.kind_after) << c.name << ", step " << i;
        }
    }
}

TEST(PickCallbacks, PositionKeepsItsSignLeftOfAndAboveThePrimaryMonitor) {
    auto shared = std::make_shared<PickShared>();
    PickMouseCallback mouse(shared);
    mouse({hotkey::MouseEvent::Kind::Move, hotkey::MouseButton::Left, -1920, -5});
    EXPECT_EQ(unpack_position(shared->position.load()), (std::pair<std::int32_t, std::int32_t>{-1920, -5}));
    mouse({hotkey::MouseEvent::Kind::Down, hotkey::MouseButton::Left, 2147483647, -2147483647 - 1});
    EXPECT_EQ(unpack_position(shared->position.load()),
              (std::pair<std::int32_t, std::int32_t>{2147483647, -2147483647 - 1}));
}

TEST(PickMailbox, KeepsOnlyTheNewestAndEndsAfterTheLastOnceClosed) {
    PickMailbox box;
    box.put(events::PickHover{1, 1, 1, 1, "a", "button"});
    box.put(events::PickHover{2, 2, 2, 2, "b", "edit"});
    auto first = box.take();
    ASSERT_TRUE(first);
    EXPECT_EQ(std::get<events::PickHover>(*first).name, "b");
    box.put(events::PickHover{3, 3, 3, 3, "c", "edit"});
    box.close();
    auto last = box.take();
    ASSERT_TRUE(last);
    EXPECT_EQ(std::get<events::PickHover>(*last).name, "c");
    EXPECT_FALSE(box.take());

    // A taker waiting on an empty box wakes when it closes.
    PickMailbox idle;
    std::thread taker([&] { EXPECT_FALSE(idle.take()); });
    std::this_thread::sleep_for(50ms);
    idle.close();
    taker.join();
}

TEST(Pick, HoversEachElementOnceThenCapturesTheClickedOne) {
    Rig rig;
    rig.grabber->set_pointer(platform::ScreenPoint{500, 500});
    auto threads = rig.start();
    ASSERT_TRUE(threads);
    EXPECT_EQ(rig.grabber->held(), 1);
    rig.move_to(20, 20);
    ASSERT_TRUE(rig.wait_events([](const auto& ev) { return hovers(ev).size() == 1; }));
    std::this_thread::sleep_for(200ms);  // several polls over the same element
    rig.move_to(30, 20);                 // still the same element
    std::this_thread::sleep_for(200ms);
    rig.move_to(20, 60);
    ASSERT_TRUE(rig.wait_events([](const auto& ev) { return hovers(ev).size() == 2; }));
    EXPECT_EQ(rig.hooks->mouse({RawMouseKind::LeftDown, 25, 65, false}), true);
    EXPECT_EQ(rig.hooks->mouse({RawMouseKind::LeftUp, 0, 0, false}), true);

    auto reply = rig.reply();
    ASSERT_TRUE(reply);
    const auto* picked = std::get_if<Picked>(&*reply);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->element, (PickedElement{10, 50, 100, 30, "Press me", "button", "text of Press me", ""}));
    shutdown_engine_threads(*threads);
    EXPECT_TRUE(threads->running.empty());
    EXPECT_EQ(rig.grabber->held(), 0);
    const auto hv = hovers(rig.rec->snapshot());
    ASSERT_EQ(hv.size(), 2u);
    EXPECT_EQ(hv[0].name, "Message");
    EXPECT_EQ(hv[0].role, "edit");
    EXPECT_EQ(hv[1].name, "Press me");
    EXPECT_EQ(hv[1].x, 10);
    EXPECT_EQ(hv[1].y, 50);
    EXPECT_TRUE(rig.rec->log().empty());
}

// A warped pointer makes no motion the hooks see: the pointer loop follows it all the same, and
// a move the hooks saw after it is not undone by the pointer's older place.
TEST(Pick, FollowsAWarpedPointerAndTheHooksMovesAfterIt) {
    Rig rig;
    rig.grabber->set_pointer(platform::ScreenPoint{500, 500});
    auto threads = rig.start();
    ASSERT_TRUE(threads);
    rig.grabber->set_pointer(platform::ScreenPoint{20, 20});
    ASSERT_TRUE(rig.wait_events([](const auto& ev) { return hovers(ev).size() == 1; }));
    rig.move_to(20, 60);
    ASSERT_TRUE(rig.wait_events([](const auto& ev) { return hovers(ev).size() == 2; }));
    std::this_thread::sleep_for(200ms);  // several polls with the warped place unchanged
    EXPECT_EQ(hovers(rig.rec->snapshot()).size(), 2u) << "the hooks' move was undone";
    rig.grabber->set_pointer(platform::ScreenPoint{25, 25});
    ASSERT_TRUE(rig.wait_events([](const auto& ev) { return hovers(ev).size() == 3; }));
    // The click is taken where the hooks saw it.
    EXPECT_EQ(rig.hooks->mouse({RawMouseKind::LeftDown, 25, 65, false}), true);
    auto reply = rig.reply();
    ASSERT_TRUE(reply);
    const auto* picked = std::get_if<Picked>(&*reply);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->element.name, "Press me");
    threads.reset();
    std::vector<std::string> names;
    for (const auto& h : hovers(rig.rec->snapshot())) names.push_back(h.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Message", "Press me", "Message"}));
}

TEST(Pick, CancellationsReplyWithTheirReason) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> act;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"esc", [](Rig& r) { EXPECT_EQ(r.hooks->key(kVkEscape, true), true); }, "esc"},
        {"right click",
         [](Rig& r) {
             EXPECT_EQ(r.hooks->mouse({RawMouseKind::RightDown, 20, 20, false}), true);
         },
         "right-click"},
        {"click on nothing",
         [](Rig& r) {
             EXPECT_EQ(r.hooks->mouse({RawMouseKind::LeftDown, 900, 900, false}), true);
         },
         "nothing under the pointer"},
    };
    for (const auto& c : cases) {
        Rig rig;
        auto threads = rig.start();
        ASSERT_TRUE(threads);
        c.act(rig);
        auto reply = rig.reply();
        ASSERT_TRUE(reply) << c.name;
        const auto* cancelled = std::get_if<Cancelled>(&*reply);
        ASSERT_TRUE(cancelled) << c.name;
        EXPECT_EQ(cancelled->reason, c.reason) << c.name;
        threads.reset();  // dropping stops it too
        EXPECT_EQ(rig.grabber->held(), 0) << c.name;
        EXPECT_TRUE(rig.rec->log().empty()) << c.name;
    }
}

TEST(Pick, StoppedBeforeAnyClickEndsEveryThreadWithoutAReply) {
    Rig rig;
    auto threads = rig.start();
    ASSERT_TRUE(threads);
    rig.move_to(20, 20);
    ASSERT_TRUE(rig.wait_events([](const auto& ev) { return hovers(ev).size() == 1; }));
    const auto started = std::chrono::steady_clock::now();
    shutdown_engine_threads(*threads);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_TRUE(threads->running.empty());
    EXPECT_EQ(rig.grabber->held(), 0);
    EXPECT_FALSE(rig.reply(300ms));
    EXPECT_TRUE(rig.rec->log().empty());
}

TEST(Pick, AFailedHookOrNoAccessibilityEndsThePickWithItsReason) {
    {
        Rig rig;
        rig.hooks->fail_next_run(Error("the X server has no XInput extension"));
        auto threads = start_engine_threads(rig.deps(), rig.reply_tx);
        ASSERT_TRUE(threads);
        auto reply = rig.reply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(std::get<Cancelled>(*reply).reason, "a hook could not be installed");
        threads->reset();
        const auto log = rig.rec->log();
        ASSERT_EQ(log.size(), 1u);
        // Whichever hook ran first took the failure.
        EXPECT_TRUE(log[0] == "pick: the mouse hook failed (the X server has no XInput extension)" ||
                    log[0] == "pick: the keyboard hook failed (the X server has no XInput extension)")
            << log[0];
        EXPECT_EQ(rig.grabber->held(), 0);
    }
    {
        Rig rig;
        rig.no_automation = Error("failed to create UIAutomation instance", Error("no accessibility bus"));
        auto threads = start_engine_threads(rig.deps(), rig.reply_tx);
        ASSERT_TRUE(threads);
        auto reply = rig.reply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(std::get<Cancelled>(*reply).reason, "uia unavailable");
        threads->reset();
        EXPECT_TRUE(rig.rec->log().empty());
        const auto ev = rig.rec->snapshot();
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(
            std::get<events::Error>(ev[0]).message,
            "free: element pick needs UI Automation (failed to create UIAutomation instance: no accessibility bus)");
    }
}

TEST(Pick, AClickThroughOverlayIsSkippedOnceAndNeverCaptured) {
    Rig rig;
    rig.desk.overlay = 0xAB12;
    rig.desk.controls->insert(rig.desk.controls->begin(), control("Overlay", 50033, 0, 0, 0xAB12));
    rig.desk.controls->front().right = 200;
    rig.desk.controls->front().bottom = 200;
    auto threads = rig.start();
    ASSERT_TRUE(threads);
    rig.move_to(20, 20);
    // The pointer loop has been over the overlay once it says so.
    ASSERT_TRUE(zorvik::test_support::eventually([&] { return !rig.rec->log().empty(); }, 5s));
    EXPECT_EQ(rig.hooks->mouse({RawMouseKind::LeftDown, 20, 20, false}), true);
    auto reply = rig.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(std::get<Cancelled>(*reply).reason, "nothing under the pointer");
    threads.reset();
    EXPECT_TRUE(hovers(rig.rec->snapshot()).empty());
    const auto log = rig.rec->log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "pick: skipped a click-through window — hwnd 0xAB12 \"Overlay\" (pane)");
    EXPECT_EQ(log[1], "pick: ignored a click-through window on the commit — hwnd 0xAB12 \"Overlay\" (pane)");
}

namespace {

// Hooks whose loops ignore quits until the test lets them go.
class StuckHooks final : public platform::InputHooks {
public:
    explicit StuckHooks(bool keyboard_too) : keyboard_too_(keyboard_too) {}
    Status run_keyboard(const platform::KeyHandler&, const platform::KeyClaims*) override {
        ++entered;
        if (keyboard_too_)
            release_.wait();
        else
            quit_on_post();
        return {};
    }
    Status run_mouse(const platform::MouseHandler&) override {
        ++entered;
        release_.wait();
        return {};
    }
    Status inject_keys(const std::vector<platform::RawKeyEvent>&) override { return {}; }
    void let_go() { release_.count_down(); }
    // Both loops are running; a pick stopped before that never runs them.
    bool wait_entered() {
        zorvik::test_support::eventually([&] { return entered.load() >= 2; }, 5s);
        return entered.load() == 2;
    }
    std::atomic<int> entered{0};

private:
    void quit_on_post() {
        auto q = platform::current_quit_queue();
        std::mutex mu;
        std::condition_variable cv;
        bool quit = false;
        q->set_waker([&] {
            std::lock_guard lk(mu);
            quit = true;
            cv.notify_all();
        });
        std::unique_lock lk(mu);
        cv.wait(lk, [&] { return quit; });
        lk.unlock();
        q->set_waker(nullptr);
    }
    bool keyboard_too_;
    std::latch release_{1};
};

}  // namespace

TEST(Pick, HooksThatNeverStopAreNamedAndLeftBehindWithinTheDeadline) {
    struct Case {
        bool keyboard_too;
        std::string line;
    };
    for (const Case& c : {Case{false,
                               "pick: the mouse hook did not stop — detaching (a global hook may stay installed "
                               "until restart)"},
                          Case{true,
                               "pick: the mouse hook and the keyboard hook did not stop — detaching (a global "
                               "hook may stay installed until restart)"}}) {
        Rig rig;
        auto stuck = std::make_shared<StuckHooks>(c.keyboard_too);
        PickDeps deps = rig.deps();
        deps.hooks = stuck;
        auto threads = start_engine_threads(deps, rig.reply_tx);
        ASSERT_TRUE(threads);
        ASSERT_TRUE(stuck->wait_entered());
        const auto started = std::chrono::steady_clock::now();
        shutdown_engine_threads(**threads);
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_GE(took, 2900ms);
        EXPECT_LT(took, 4s);
        EXPECT_EQ(rig.grabber->held(), 0);
        const auto log = rig.rec->log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0], c.line);
        stuck->let_go();
    }
}

TEST(Pick, TheScreenshotTimerNamesItsPickAfterTenSeconds) {
    auto clock = std::make_shared<ManualClock>();
    auto [tx, rx] = make_channel<PickReply>();
    ASSERT_TRUE(spawn_screenshot_timer(tx, 7, clock));
    ASSERT_TRUE(clock->wait_for_sleepers(1));
    clock->advance(9s);
    EXPECT_EQ(rx.recv_timeout(100ms).first, RecvStatus::Timeout);
    clock->advance(1s);
    auto got = rx.recv_timeout(test_support::slow(3s)).second;
    ASSERT_TRUE(got);
    EXPECT_EQ(std::get<ScreenshotTimeout>(*got).pick, 7u);

    // Nobody left to take it: the timer ends quietly.
    auto [tx2, rx2] = make_channel<PickReply>();
    ASSERT_TRUE(spawn_screenshot_timer(tx2, 8, clock));
    ASSERT_TRUE(clock->wait_for_sleepers(1));
    { auto gone = std::move(rx2); }
    clock->advance(10s);
    EXPECT_TRUE(clock->wait_for_no_sleepers());
}
