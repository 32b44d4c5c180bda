#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

#include "../linux/x11_keymap.h"
#include "zorvik/platform/hooks.h"
#include "zorvik/platform/input.h"
#include "zorvik/test_support/env.h"
#include "zorvik/test_support/slow.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Status

using namespace zorvik;
using namespace zorvik::platform;

namespace {

// Key events seen by a keyboard loop on its own thread; `swallow` decides per key down.
struct Loop {
    std::shared_ptr<InputHooks> hooks = system_input_hooks();
    KeyClaims swallowable;
    VkSet watched;
    std::mutex mu;
    std::vector<RawKeyEvent> seen;
    std::function<bool(const RawKeyEvent&)> swallow = [](const RawKeyEvent&) { return false; };
    std::promise<HookThreadId> id;
    std::future<zorvik::Status> done;

    void start() {
        auto f = id.get_future();
        done = std::async(std::launch::async, [this] {
            id.set_value(current_hook_thread_id());
            return hooks->run_keyboard(
                [this](const RawKeyEvent& e) {
                    std::lock_guard lk(mu);
                    // Other tests may type on the same display; only this test's keys count.
                    if (watched.test(e.vk)) seen.push_back(e);
                    return swallow(e);
                },
                &swallowable);
        });
        tid = f.get();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the loop selects its events
    }
    void stop() {
        ASSERT_TRUE(post_hook_quit(tid));
        ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        auto st = done.get();
        EXPECT_TRUE(st.has_value()) << (st ? "" : st.error().display());
    }
    std::vector<RawKeyEvent> wait_for(std::size_t n) {
        const auto deadline = std::chrono::steady_clock::now() + zorvik::test_support::slow(std::chrono::seconds(2));
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard lk(mu);
                if (seen.size() >= n) return seen;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::lock_guard lk(mu);
        return seen;
    }
    HookThreadId tid = 0;
};

// A mapped window of our own that has the keyboard focus and hears key presses.
Window focused_key_window(Display* d) {
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 200, 100, 0, 0, 0);
    XSelectInput(d, w, KeyPressMask | StructureNotifyMask);
    XMapRaised(d, w);
    XEvent ev;
    do XNextEvent(d, &ev);
    while (ev.type != MapNotify);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);
    return w;
}

void press(Display* d, KeySym ks, bool down) {
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, ks), down ? True : False, CurrentTime);
    XFlush(d);
}

}  // namespace

TEST(X11Keymap, VirtualKeysAndKeysymsMapBothWays) {
    using x11::vk_from_keysym;
    const std::pair<unsigned long, std::uint16_t> cases[] = {
        {XK_a, 0x41},       {XK_Z, 0x5A},           {XK_0, 0x30},         {XK_F1, 0x70},        {XK_F13, 0x7C},
        {XK_F24, 0x87},     {XK_Super_L, 0x5B},     {XK_Super_R, 0x5C},   {XK_Control_L, 0xA2}, {XK_Control_R, 0xA3},
        {XK_Shift_L, 0xA0}, {XK_Shift_R, 0xA1},     {XK_Alt_L, 0xA4},     {XK_Alt_R, 0xA5},     {XK_Escape, 0x1B},
        {XK_Print, 0x2C},   {XK_Pause, 0x13},       {XK_grave, 0xC0},     {XK_space, 0x20},     {XK_Return, 0x0D},
        {XK_Prior, 0x21},   {XK_Scroll_Lock, 0x91}, {XK_Caps_Lock, 0x14}, {XK_eacute, 0},       {0, 0},
    };
    for (auto [ks, vk] : cases) EXPECT_EQ(vk_from_keysym(ks), vk) << std::hex << ks;
    for (std::uint16_t vk = 1; vk < 256; ++vk)
        if (unsigned long ks = x11::keysym_from_vk(vk)) { EXPECT_EQ(vk_from_keysym(ks), vk) << std::hex << vk; }
}

TEST(X11Hooks, NoDisplayIsReportedAsUnavailable) {
    const zorvik::test_support::EnvGuard display("DISPLAY", ":987");
    auto hooks = system_input_hooks();
    auto st = hooks->run_keyboard([](const RawKeyEvent&) { return false; }, nullptr);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().display(), "the global keyboard is not available — could not open the X display :987");
    auto ms = hooks->run_mouse([](const RawMouseEvent&) { return false; });
    ASSERT_FALSE(ms);
    EXPECT_EQ(ms.error().display(), "the global mouse is not available — could not open the X display :987");
}

TEST(X11Hooks, SeesKeysAndTellsItsOwnInjectionsApart) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY";
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    Loop loop;
    for (std::uint16_t vk : {0xA2, 0x5B, 0x4B}) loop.watched.set(vk);
    loop.start();
    press(d, XK_Control_L, true);
    press(d, XK_Super_L, true);
    press(d, XK_Super_L, false);
    press(d, XK_Control_L, false);
    auto seen = loop.wait_for(4);
    ASSERT_GE(seen.size(), 4u);
    const std::vector<std::pair<std::uint16_t, bool>> want = {{0xA2, true}, {0x5B, true}, {0x5B, false}, {0xA2, false}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[i].vk, want[i].first) << i;
        EXPECT_EQ(seen[i].down, want[i].second) << i;
        EXPECT_FALSE(seen[i].injected) << i;  // another client's synthetic input counts as real
    }
    ASSERT_TRUE(loop.hooks->inject_keys({{0x4B, true, false}, {0x4B, false, false}}));
    seen = loop.wait_for(6);
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[4].vk, 0x4B);
    EXPECT_TRUE(seen[4].injected);
    EXPECT_TRUE(seen[5].injected);
    // The copy and paste chords go out through the key input, not the hooks: they are ours too,
    // or a Ctrl+C sent while the user still holds Super would read as the dictation chord.
    auto input = open_input();
    ASSERT_TRUE(input) << input.error().display();
    const std::array<KeyEvent, 4> chord{{{KeyEvent::Kind::Virtual, 0xA2, false},
                                         {KeyEvent::Kind::Virtual, 0x4B, false},
                                         {KeyEvent::Kind::Virtual, 0x4B, true},
                                         {KeyEvent::Kind::Virtual, 0xA2, true}}};
    EXPECT_EQ((*input)->send(chord).delivered, 4u);
    seen = loop.wait_for(10);
    ASSERT_EQ(seen.size(), 10u);
    for (std::size_t i = 6; i < 10; ++i) EXPECT_TRUE(seen[i].injected) << i;
    // Noted once each: the user's next Ctrl is the user's again. While the user holds it, the
    // chord leaves it held: only the letter goes out, and the user's own release still comes.
    press(d, XK_Control_L, true);
    seen = loop.wait_for(11);
    ASSERT_EQ(seen.size(), 11u);
    EXPECT_FALSE(seen[10].injected);
    EXPECT_EQ((*input)->send(chord).delivered, 4u);
    press(d, XK_Control_L, false);
    seen = loop.wait_for(14);
    ASSERT_EQ(seen.size(), 14u);
    std::string rest;
    for (std::size_t i = 11; i < 14; ++i)
        rest += fmt::format("{:02X}{}{} ", seen[i].vk, seen[i].down ? "d" : "u", seen[i].injected ? "*" : "");
    EXPECT_EQ(rest, "4Bd* 4Bu* A2u ");
    loop.stop();
    XCloseDisplay(d);
}

TEST(X11Hooks, SwallowsClaimedKeysAndReplaysThePassedOnes) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY";
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const Window w = focused_key_window(d);
    XEvent ev;

    Loop loop;
    loop.swallowable.keys.set(0x41);  // A: swallowed
    loop.swallowable.keys.set(0x43);  // C: claimed, but the verdict passes it
    loop.swallow = [](const RawKeyEvent& e) { return e.down && e.vk == 0x41; };
    for (std::uint16_t vk : {0x41, 0x42, 0x43, 0x44}) loop.watched.set(vk);
    loop.start();
    // While the swallowed A is held, the keyboard belongs to the hook; D is still seen.
    press(d, XK_a, true);
    press(d, XK_d, true);
    press(d, XK_d, false);
    press(d, XK_a, false);
    for (KeySym ks : {XK_b, XK_c}) {
        press(d, ks, true);
        press(d, ks, false);
    }
    auto seen = loop.wait_for(8);
    std::string order;
    for (const auto& e : seen) order += fmt::format("{:02X}{} ", e.vk, e.down ? "d" : "u");
    EXPECT_EQ(order, "41d 44d 44u 41u 42d 42u 43d 43u ");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<KeySym> typed;
    while (XPending(d)) {
        XNextEvent(d, &ev);
        if (ev.type == KeyPress) typed.push_back(XLookupKeysym(&ev.xkey, 0));
    }
    EXPECT_EQ(typed, (std::vector<KeySym>{XK_b, XK_c}));
    loop.stop();
    XDestroyWindow(d, w);
    XCloseDisplay(d);
}

// A window manager that binds Super+K holds K with that modifier (as openbox does Super+E):
// K alone is still swallowed, and Super+K still reaches the window manager while the hook sees it go by.
TEST(X11Hooks, AKeyAnotherClientHoldsWithAModifierIsSwallowedWithoutIt) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY";
    Display* d = XOpenDisplay(nullptr);
    Display* wm = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(wm, nullptr);
    const KeyCode k_key = XKeysymToKeycode(d, XK_k);
    XGrabKey(wm, k_key, Mod4Mask, DefaultRootWindow(wm), False, GrabModeAsync, GrabModeAsync);
    XSelectInput(wm, DefaultRootWindow(wm), KeyPressMask);
    XSync(wm, False);
    const Window w = focused_key_window(d);
    XEvent ev;

    Loop loop;
    loop.swallowable.keys.set(0x4B);
    loop.swallow = [](const RawKeyEvent& e) { return e.vk == 0x4B; };
    loop.watched.set(0x4B);
    loop.start();
    press(d, XK_k, true);
    press(d, XK_k, false);
    press(d, XK_Super_L, true);
    press(d, XK_k, true);
    press(d, XK_k, false);
    press(d, XK_Super_L, false);
    press(d, XK_x, true);  // typed, so the window has had every earlier key it was going to get
    press(d, XK_x, false);
    auto seen = loop.wait_for(4);
    ASSERT_EQ(seen.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(seen[i].down, i % 2 == 0) << i;
    std::vector<KeySym> typed;  // letters only: the window does see Super itself
    for (int i = 0; i < 200 && typed.empty(); ++i) {
        while (XPending(d)) {
            XNextEvent(d, &ev);
            const KeySym ks = ev.type == KeyPress ? XLookupKeysym(&ev.xkey, 0) : NoSymbol;
            if (ks >= XK_a && ks <= XK_z) typed.push_back(ks);
        }
        if (typed.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(typed, (std::vector<KeySym>{XK_x}));
    int wm_presses = 0;
    XSync(wm, False);
    while (XPending(wm)) {
        XNextEvent(wm, &ev);
        if (ev.type == KeyPress && ev.xkey.keycode == k_key) ++wm_presses;
    }
    EXPECT_EQ(wm_presses, 1);
    loop.stop();
    XDestroyWindow(d, w);
    XCloseDisplay(wm);
    XCloseDisplay(d);
}

// A key pressed while the hook is still busy with the key that made it swallowable (a chord and
// its action key typed in one go on a busy machine) is taken by the server before the grab goes
// in: its press is still seen, in its place.
TEST(X11Hooks, AKeyPressedBeforeItsGrabWentInIsStillSeen) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY";
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    Loop loop;
    loop.swallow = [&loop](const RawKeyEvent& e) {
        if (e.vk == 0x5B && e.down) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));  // held up
            loop.swallowable.keys.set(0x4D);
        }
        return e.vk == 0x4D && e.down;
    };
    loop.watched.set(0x5B);
    loop.watched.set(0x4D);
    loop.start();
    press(d, XK_Super_L, true);
    press(d, XK_m, true);
    press(d, XK_m, false);
    press(d, XK_Super_L, false);
    const auto seen = loop.wait_for(4);
    std::string order;
    for (const auto& e : seen) order += fmt::format("{:02X}{} ", e.vk, e.down ? "d" : "u");
    EXPECT_EQ(order, "5Bd 4Dd 4Du 5Bu ");
    // Once in, the grab takes the key.
    press(d, XK_Super_L, true);
    press(d, XK_m, true);
    press(d, XK_m, false);
    press(d, XK_Super_L, false);
    EXPECT_EQ(loop.wait_for(8).size(), 8u);
    loop.stop();
    XCloseDisplay(d);
}

// A key claimed with a chord's modifiers is the hook's the moment it goes down with them, however
// long the hook takes over the chord's own keys; alone, or with other modifiers, it types.
TEST(X11Hooks, AKeyClaimedWithAChordIsSwallowedEvenWhenTheHookIsLate) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY";
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const Window w = focused_key_window(d);
    Loop loop;
    loop.swallowable.chorded.push_back({modifier::ctrl | modifier::super, {}});
    loop.swallowable.chorded[0].keys.set(0x4D);
    loop.swallow = [](const RawKeyEvent& e) {
        if (e.vk == 0x5B && e.down) std::this_thread::sleep_for(std::chrono::milliseconds(300));  // held up
        return e.vk == 0x4D && e.down;
    };
    loop.watched.set(0x4D);
    loop.start();
    press(d, XK_Control_L, true);
    press(d, XK_Super_L, true);
    press(d, XK_m, true);
    press(d, XK_m, false);
    press(d, XK_Super_L, false);
    press(d, XK_Control_L, false);
    for (KeySym mods : {KeySym{NoSymbol}, KeySym{XK_Shift_L}}) {
        if (mods != NoSymbol) press(d, mods, true);
        press(d, XK_m, true);
        press(d, XK_m, false);
        if (mods != NoSymbol) press(d, mods, false);
    }
    EXPECT_EQ(loop.wait_for(6).size(), 6u);
    std::vector<KeySym> typed;  // letters only
    const auto deadline = std::chrono::steady_clock::now() + zorvik::test_support::slow(std::chrono::seconds(2));
    while (typed.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        while (XPending(d)) {
            XEvent ev;
            XNextEvent(d, &ev);
            const KeySym ks = ev.type == KeyPress ? XLookupKeysym(&ev.xkey, 0) : NoSymbol;
            if (ks >= XK_a && ks <= XK_z) typed.push_back(ks);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(typed, (std::vector<KeySym>{XK_m, XK_m}));  // the two without the chord
    loop.stop();
    XDestroyWindow(d, w);
    XCloseDisplay(d);
}

TEST(X11Hooks, MouseMovesAndButtonsWithLeftPressesSwallowed) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY";
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 400, 300, 0, 0, 0);
    XSelectInput(d, w, ButtonPressMask | StructureNotifyMask);
    XMapRaised(d, w);
    XEvent ev;
    do XNextEvent(d, &ev);
    while (ev.type != MapNotify);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Window child = 0;
    int wx = 0, wy = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 50, 60, &wx, &wy, &child);

    auto hooks = system_input_hooks();
    std::mutex mu;
    std::vector<RawMouseEvent> seen;
    std::promise<HookThreadId> id;
    auto id_future = id.get_future();
    auto done = std::async(std::launch::async, [&] {
        id.set_value(current_hook_thread_id());
        return hooks->run_mouse([&](const RawMouseEvent& e) {
            std::lock_guard lk(mu);
            seen.push_back(e);
            return e.kind == RawMouseKind::LeftDown;
        });
    });
    const HookThreadId tid = id_future.get();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    XTestFakeMotionEvent(d, -1, wx, wy, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (unsigned button : {1u, 3u, 2u, 4u}) {
        XTestFakeButtonEvent(d, button, True, CurrentTime);
        XTestFakeButtonEvent(d, button, False, CurrentTime);
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(post_hook_quit(tid));
    ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(done.get().has_value());

    std::vector<RawMouseEvent> buttons;
    bool moved_there = false;
    for (const auto& e : seen) {
        if (e.kind == RawMouseKind::Move)
            moved_there = moved_there || (e.x == wx && e.y == wy);
        else
            buttons.push_back(e);
    }
    EXPECT_TRUE(moved_there);
    const std::vector<RawMouseKind> want = {RawMouseKind::LeftDown, RawMouseKind::LeftUp, RawMouseKind::RightDown,
                                            RawMouseKind::RightUp,  RawMouseKind::Other,  RawMouseKind::Other,
                                            RawMouseKind::Other,    RawMouseKind::Other};
    ASSERT_EQ(buttons.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(buttons[i].kind, want[i]) << i;
    EXPECT_EQ(buttons[0].x, wx);
    EXPECT_EQ(buttons[0].y, wy);

    std::vector<unsigned> pressed;
    while (XPending(d)) {
        XNextEvent(d, &ev);
        if (ev.type == ButtonPress) pressed.push_back(ev.xbutton.button);
    }
    EXPECT_EQ(pressed, (std::vector<unsigned>{3u, 2u, 4u}));  // the left press was swallowed
    XDestroyWindow(d, w);
    XCloseDisplay(d);
}
