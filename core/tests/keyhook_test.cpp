#include "hotkey/keyhook.h"
#include "hotkey/mousehook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "fake_hooks.h"

using namespace zorvik;
using namespace zorvik::hotkey;
using platform::RawMouseEvent;
using platform::RawMouseKind;
using platform::fake::FakeInputHooks;

namespace {

// Runs a hook thread over the fake and hands back its id and its result.
template <typename Run>
struct HookThread {
    std::promise<platform::HookThreadId> id;
    std::future<Status> done;
    explicit HookThread(Run run) {
        auto id_future = id.get_future();
        done = std::async(std::launch::async, [this, run] {
            id.set_value(platform::current_hook_thread_id());
            return run();
        });
        tid = id_future.get();
    }
    platform::HookThreadId tid = 0;
};

}  // namespace

TEST(KeyboardHook, CallbackDecidesEachRealEventOnItsOwn) {
    FakeInputHooks hooks;
    std::vector<std::pair<std::uint16_t, bool>> seen;
    HookThread t([&] {
        return keyboard_hook_thread(hooks, [&](std::uint16_t vk, bool down) {
            seen.emplace_back(vk, down);
            return down && vk == 0x1B;  // swallow only the down of Esc
        });
    });
    ASSERT_TRUE(hooks.wait_keyboard_running());
    EXPECT_EQ(hooks.key(0x1B, true), true);
    EXPECT_EQ(hooks.key(0x1B, false), false);
    EXPECT_EQ(hooks.key(0x41, true, /*injected=*/true), false);
    EXPECT_EQ(hooks.key(0x41, false), false);
    EXPECT_EQ(seen, (std::vector<std::pair<std::uint16_t, bool>>{{0x1B, true}, {0x1B, false}, {0x41, false}}));

    ASSERT_TRUE(platform::post_hook_quit(t.tid));
    ASSERT_EQ(t.done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(t.done.get().has_value());
    EXPECT_EQ(hooks.keyboard_loops_ended(), 1);
}

TEST(KeyboardHook, EmptySlotPassesEverything) {
    keyhook_clear_callback();
    EXPECT_FALSE(keyboard_hook_proc({0x41, true, false}));
    keyhook_set_callback([](std::uint16_t, bool) { return true; });
    EXPECT_TRUE(keyboard_hook_proc({0x41, true, false}));
    EXPECT_FALSE(keyboard_hook_proc({0x41, true, true}));
    keyhook_clear_callback();
    EXPECT_FALSE(keyboard_hook_proc({0x41, true, false}));
}

TEST(KeyboardHook, NestedCallOnTheSameThreadPasses) {
    int depth = 0;
    bool inner = true;
    keyhook_set_callback([&](std::uint16_t, bool) {
        ++depth;
        if (depth == 1) inner = keyboard_hook_proc({0x42, true, false});
        return true;
    });
    EXPECT_TRUE(keyboard_hook_proc({0x41, true, false}));
    EXPECT_EQ(depth, 1);
    EXPECT_FALSE(inner);
    keyhook_clear_callback();
}

TEST(KeyboardHook, ReplacingTheCallbackWhileItRunsIsRefused) {
    Status replaced, cleared;
    keyhook_set_callback([&](std::uint16_t, bool) {
        replaced = keyhook_set_callback(KeyboardCallback(nullptr));
        cleared = keyhook_clear_callback();
        return true;
    });
    EXPECT_TRUE(keyboard_hook_proc({0x41, true, false}));  // the callback is still the one in place
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().message(), "the keyboard hook's callback cannot be replaced while it runs");
    ASSERT_FALSE(cleared);
    EXPECT_EQ(cleared.error().message(), "the keyboard hook's callback cannot be cleared while it runs");
    EXPECT_TRUE(keyboard_hook_proc({0x41, true, false}));
    EXPECT_TRUE(keyhook_clear_callback());
}

TEST(KeyboardHook, QuitPostedBeforeTheLoopStartsStillEndsIt) {
    FakeInputHooks hooks;
    std::promise<void> posted;
    auto posted_future = posted.get_future();
    HookThread t([&] {
        posted_future.wait();
        return keyboard_hook_thread(hooks, [](std::uint16_t, bool) { return false; });
    });
    ASSERT_TRUE(platform::post_hook_quit(t.tid));
    posted.set_value();
    ASSERT_EQ(t.done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(t.done.get().has_value());
}

TEST(KeyboardHook, FailedInstallIsReturned) {
    FakeInputHooks hooks;
    hooks.fail_next_run(Error("no keyboard"));
    auto st = keyboard_hook_thread(hooks, [](std::uint16_t, bool) { return false; });
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), "no keyboard");
    keyhook_clear_callback();
}

TEST(HookThreads, QuitToAThreadThatEndedFails) {
    platform::HookThreadId id = 0;
    std::thread([&] { id = platform::current_hook_thread_id(); }).join();
    EXPECT_NE(id, 0u);
    EXPECT_FALSE(platform::post_hook_quit(id));
    EXPECT_FALSE(platform::post_hook_quit(0));
}

TEST(MouseHook, MovesAndLeftRightButtonsReachTheCallback) {
    FakeInputHooks hooks;
    std::vector<MouseEvent> seen;
    HookThread t([&] {
        return mouse_hook_thread(hooks, [&](const MouseEvent& e) {
            seen.push_back(e);
            return e.kind == MouseEvent::Kind::Down && e.button == MouseButton::Left;
        });
    });
    ASSERT_TRUE(hooks.wait_mouse_running());
    const struct {
        RawMouseEvent raw;
        bool swallowed;
    } cases[] = {
        {{RawMouseKind::Move, 10, -20, false}, false},
        {{RawMouseKind::LeftDown, 11, 12, false}, true},
        {{RawMouseKind::LeftUp, 11, 12, false}, false},
        {{RawMouseKind::RightDown, 5, 6, false}, false},
        {{RawMouseKind::RightUp, 5, 6, false}, false},
        {{RawMouseKind::Other, 0, 0, false}, false},    // wheel and middle button
        {{RawMouseKind::LeftDown, 1, 1, true}, false},  // injected
    };
    for (const auto& c : cases) EXPECT_EQ(hooks.mouse(c.raw), c.swallowed);
    using K = MouseEvent::Kind;
    EXPECT_EQ(seen, (std::vector<MouseEvent>{{K::Move, MouseButton::Left, 10, -20},
                                             {K::Down, MouseButton::Left, 11, 12},
                                             {K::Up, MouseButton::Left, 0, 0},
                                             {K::Down, MouseButton::Right, 5, 6},
                                             {K::Up, MouseButton::Right, 0, 0}}));
    ASSERT_TRUE(platform::post_hook_quit(t.tid));
    ASSERT_EQ(t.done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(t.done.get().has_value());
}
