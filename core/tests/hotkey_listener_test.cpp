#include "hotkey/listener.h"

#include <gtest/gtest.h>

#include <thread>

#include "fake_hooks.h"

using namespace zorvik;
using namespace zorvik::hotkey;

namespace {

constexpr std::uint16_t C = 0xA2, W = 0x5B, S = 0xA0, ALT = 0xA4, X = 0x58, Q = 0x51, K = 0x4B, T = 0x54;
using E = HotkeyEvent;

Binding bind(const char* text) { return *parse_binding(text).binding; }

const KeyTable kPaletteKeys = {{X, {ActionKind::Note}}};

// A listener state driven straight from the test: a settable clock, debug lines collected.
struct Harness {
    Sender<ListenerCommand> commands;
    Receiver<E> events;
    ListenerState state;
    Millis now = 0;
    std::string debug;
    int neutralized = 0;

    explicit Harness(const char* chord = "Ctrl+Win", std::optional<const char*> palette_chord = "Ctrl+Shift",
                     bool debug_on = true) {
        auto [ctx, crx] = make_channel<ListenerCommand>();
        auto [etx, erx] = make_channel<E>();
        commands = std::move(ctx);
        events = std::move(erx);
        std::optional<Binding> pal;
        if (palette_chord) pal = bind(*palette_chord);
        state = make_listener_state(bind(chord), pal, kPaletteKeys, build_action_key_table({}), std::move(crx),
                                    std::move(etx), debug_on);
        state.clock = [this] { return now; };
        state.debug_out = [this](std::string_view line) { debug += line; };
        state.neutralizer = [this] { ++neutralized; };
    }
    bool key(Millis t, std::uint16_t vk, bool down) {
        now = t;
        return on_key_event(state, vk, down);
    }
    // An event that happened at `at` on the desktop's clock, read when the listener's clock says `read`.
    bool key_read(Millis read, Millis at, std::uint16_t vk, bool down) {
        now = read;
        return on_key_event(state, vk, down, at);
    }
    std::vector<E> take() {
        std::vector<E> out;
        while (true) {
            auto [st, e] = events.try_recv();
            if (st != RecvStatus::Ok) return out;
            out.push_back(std::move(*e));
        }
    }
    std::string take_debug() { return std::exchange(debug, {}); }
};

E captured(const char* chord, bool complete) { return E{E::Captured{chord, complete}}; }

}  // namespace

TEST(HotkeyListener, DebugLinesNameOnlyKeysTheMachinesActOn) {
    Harness h;
    h.key(0, C, true);
    h.key(10, W, true);
    h.key(100, Q, true);
    h.key(120, Q, false);
    h.key(500, X, true);
    h.key(600, X, false);
    h.key(900, W, false);
    h.key(910, C, false);
    h.key(1000, X, true);
    EXPECT_EQ(h.take_debug(),
              "  hotkey: vk=0xA2 down -> Pass\n"
              "  hotkey: vk=0x5B down -> Pass ENGAGE +neutralizer\n"
              "  hotkey: vk=0x?? down -> Pass\n"
              "  hotkey: vk=0x?? up   -> Pass\n"
              "  hotkey: vk=0x58 down -> Suppress ACTION\n"
              "  hotkey: vk=0x58 up   -> Suppress\n"
              "  hotkey: vk=0x5B up   -> Pass RELEASE\n"
              "  hotkey: vk=0xA2 up   -> Pass\n"
              "  hotkey: vk=0x?? down -> Pass\n");
    EXPECT_EQ(h.neutralized, 1);
    EXPECT_EQ(h.take(), (std::vector<E>{E{E::Engage{}}, E{E::Action{{ActionKind::Note}}}, E{E::Release{}}}));
}

TEST(HotkeyListener, NoDebugLinesWhenOff) {
    Harness h("Ctrl+Win", "Ctrl+Shift", false);
    h.key(0, C, true);
    h.key(0, W, true);
    h.state.debug = false;
    apply_listener_command(h.state, {ListenerCommand::Session{true}}, 0);
    EXPECT_EQ(h.debug, "");
}

TEST(HotkeyListener, PaletteEventsAndTheirDebugLines) {
    Harness h;
    EXPECT_FALSE(h.key(0, C, true));
    EXPECT_FALSE(h.key(0, S, true));
    EXPECT_TRUE(h.key(500, X, true));  // the palette swallows, though the dictation machine passes
    EXPECT_TRUE(h.key(550, X, false));
    h.key(600, S, false);
    h.key(600, C, false);
    // Pin with two taps.
    h.key(1000, C, true);
    h.key(1000, S, true);
    h.key(1100, S, false);
    h.key(1100, C, false);
    h.key(1300, C, true);
    h.key(1300, S, true);
    h.key(1400, S, false);
    EXPECT_EQ(h.take(),
              (std::vector<E>{E{E::Palette{true, false}}, E{E::Palette{false, false}}, E{E::Action{{ActionKind::Note}}},
                              E{E::Palette{true, false}}, E{E::Palette{false, false}}, E{E::Palette{true, false}},
                              E{E::Palette{true, true}}}));
    const std::string debug = h.take_debug();
    EXPECT_NE(debug.find("  hotkey: vk=0xA0 down -> Pass\n  hotkey: palette -> OPEN\n"), std::string::npos) << debug;
    EXPECT_NE(debug.find("  hotkey: vk=0x58 down -> Pass\n  hotkey: palette -> ACTION Note (menu closes)\n"),
              std::string::npos)
        << debug;
    EXPECT_NE(debug.find("  hotkey: vk=0xA0 up   -> Pass\n  hotkey: palette -> OPEN (pinned)\n"), std::string::npos)
        << debug;
    EXPECT_NE(debug.find("  hotkey: palette -> CLOSE\n"), std::string::npos) << debug;
}

TEST(HotkeyListener, CaptureRecordsTheLargestChordAndSwallowsNothing) {
    Harness h;
    ASSERT_TRUE(listener_set_capture(h.commands, true));
    const std::pair<std::uint16_t, bool> keys[] = {{C, true}, {S, true}, {K, true}, {K, false}, {S, false}, {C, false}};
    Millis t = 0;
    for (auto [vk, down] : keys) EXPECT_FALSE(h.key(t += 50, vk, down));
    EXPECT_EQ(h.take(), (std::vector<E>{captured("Ctrl", false), captured("Ctrl+Shift", false),
                                        captured("Ctrl+Shift+K", false), captured("Ctrl+Shift+K", false),
                                        captured("Ctrl+Shift+K", false), captured("Ctrl+Shift+K", true)}));
    EXPECT_EQ(h.take_debug(), "  hotkey: capture on\n");  // capture events have no key lines
    EXPECT_FALSE(h.state.capture);
    h.key(1000, C, true);
    h.key(1000, W, true);
    EXPECT_EQ(h.take(), (std::vector<E>{E{E::Engage{}}}));
}

TEST(HotkeyListener, CaptureOrdersModifiersAndSkipsUnnamedKeys) {
    ChordCapture c;
    EXPECT_EQ(capture_step(c, 0x25, true).chord, "");  // an arrow key has no name
    EXPECT_EQ(capture_step(c, 0x5C, true).chord, "Win");
    EXPECT_EQ(capture_step(c, 0x70, true).chord, "Win+F1");
    EXPECT_EQ(capture_step(c, 0xA5, true).chord, "Alt+Win+F1");
    EXPECT_EQ(capture_step(c, 0x31, true).chord, "Alt+Win+1+F1");
    EXPECT_EQ(capture_step(c, 0x31, false).chord, "Alt+Win+1+F1");
    EXPECT_EQ(capture_step(c, 0x41, true).chord, "Alt+Win+A+F1");  // a tie keeps the earlier text
    for (std::uint16_t k : {0x41, 0x5C, 0xA5, 0x70}) EXPECT_FALSE(capture_step(c, k, false).complete);
    auto done = capture_step(c, 0x25, false);
    EXPECT_TRUE(done.complete);
    EXPECT_EQ(done.chord, "Alt+Win+1+F1");
    // An up with nothing held completes at once, empty.
    auto empty = capture_step(c, 0x41, false);
    EXPECT_TRUE(empty.complete);
    EXPECT_EQ(empty.chord, "");
}

TEST(HotkeyListener, CaptureInjectsTheNeutralizerBeforeAWinUp) {
    Harness h;
    bool win_still_held = false;
    h.state.neutralizer = [&] { win_still_held = h.state.capture && h.state.capture->pressed.contains(W); };
    listener_set_capture(h.commands, true);
    h.key(0, W, true);
    h.key(100, W, false);
    EXPECT_TRUE(win_still_held);
    EXPECT_EQ(h.take(), (std::vector<E>{captured("Win", false), captured("Win", true)}));
}

TEST(HotkeyListener, CommandsWaitForTheNextKeyEvent) {
    Harness h;
    // Pin the palette.
    for (auto [t, vk, down] : std::vector<std::tuple<Millis, std::uint16_t, bool>>{{0, C, true},
                                                                                   {0, S, true},
                                                                                   {100, S, false},
                                                                                   {100, C, false},
                                                                                   {300, C, true},
                                                                                   {300, S, true},
                                                                                   {400, S, false},
                                                                                   {400, C, false}})
        h.key(t, vk, down);
    ASSERT_TRUE(h.state.palette->pinned);
    h.take();
    h.take_debug();
    ASSERT_TRUE(listener_reset_palette(h.commands));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(h.state.palette->pinned);  // nothing happens without a key
    h.key(5000, Q, true);
    EXPECT_FALSE(h.state.palette->open);
    EXPECT_FALSE(h.state.palette->pinned);
    EXPECT_TRUE(h.take().empty());  // closed without an event
    EXPECT_EQ(h.take_debug(), "  hotkey: palette reset (pin forgotten)\n  hotkey: vk=0x?? down -> Pass\n");
}

TEST(HotkeyListener, RebindWhileHeldSynthesisesARelease) {
    Harness h;
    h.key(0, C, true);
    h.key(0, W, true);
    listener_rebind_dictation(h.commands, bind("Ctrl+Alt"));
    h.key(2000, Q, true);
    EXPECT_EQ(h.take(), (std::vector<E>{E{E::Engage{}}, E{E::Release{}}}));
    EXPECT_NE(h.take_debug().find("  hotkey: chord held across the swap -> RELEASE (synthesised)\n"
                                  "  hotkey: rebound to Ctrl+Alt\n"),
              std::string::npos);
    EXPECT_EQ(h.state.dictation.binding.display, "Ctrl+Alt");
    EXPECT_TRUE(h.state.dictation.pressed.contains(Q));  // the new machine saw only the key after the swap
    EXPECT_FALSE(h.state.dictation.pressed.contains(C));
}

TEST(HotkeyListener, RebindAfterADoubleTapSendsNothing) {
    Harness h;
    for (auto [t, vk, down] : std::vector<std::tuple<Millis, std::uint16_t, bool>>{
             {0, C, true}, {0, W, true}, {100, W, false}, {200, W, true}})
        h.key(t, vk, down);
    EXPECT_EQ(h.take(), (std::vector<E>{E{E::Engage{}}, E{E::Release{}}, E{E::HandsFree{}}}));
    listener_rebind_dictation(h.commands, bind("Ctrl+Alt"));
    h.key(300, Q, true);
    EXPECT_TRUE(h.take().empty());
}

TEST(HotkeyListener, RebindInASessionSendsNoReleaseAndKeepsTheSession) {
    Harness h;
    listener_set_session(h.commands, true);
    h.key(0, C, true);
    h.key(0, W, true);
    listener_rebind_dictation(h.commands, bind("Ctrl+Alt"));
    h.key(2000, Q, true);
    EXPECT_TRUE(h.take().empty());
    EXPECT_TRUE(h.state.dictation.session);
}

TEST(HotkeyListener, ArmToolbarCountsFromTheKeyThatAppliesIt) {
    Harness h;
    listener_arm_toolbar(h.commands);
    h.key(100, Q, true);
    EXPECT_FALSE(h.state.dictation.toolbar_armed);
    EXPECT_NE(h.take_debug().find("  hotkey: toolbar armed by click\n"), std::string::npos);

    listener_set_session(h.commands, true);
    h.key(200, Q, false);
    listener_arm_toolbar(h.commands);
    // Sent long before the next key: the window starts when that key applies it.
    EXPECT_TRUE(h.key(10200, T, true));
    EXPECT_EQ(h.take(), (std::vector<E>{E{E::Action{{ActionKind::Selection}}}}));
}

TEST(HotkeyListener, SessionSuspendsThePaletteSilently) {
    Harness h;
    h.key(0, C, true);
    h.key(0, S, true);
    ASSERT_TRUE(h.state.palette->open);
    h.take();
    listener_set_session(h.commands, true);
    h.key(100, Q, true);
    EXPECT_FALSE(h.state.palette->open);
    EXPECT_TRUE(h.state.palette->suspended);
    EXPECT_TRUE(h.take().empty());
    listener_set_session(h.commands, false);
    h.key(200, Q, false);
    EXPECT_FALSE(h.state.palette->suspended);
    EXPECT_NE(h.take_debug().find("  hotkey: session on\n"), std::string::npos);
}

TEST(HotkeyListener, RebindPaletteCreatesOrReplacesTheMachine) {
    Harness h("Ctrl+Win", std::nullopt);
    EXPECT_FALSE(h.state.palette);
    listener_set_session(h.commands, true);
    listener_rebind_palette(h.commands, bind("Alt+Shift"));
    h.key(0, Q, true);
    ASSERT_TRUE(h.state.palette);
    EXPECT_EQ(h.state.palette->binding.display, "Alt+Shift");
    EXPECT_FALSE(h.state.palette->suspended);  // there was no machine to carry it over from
    listener_set_session(h.commands, true);
    listener_rebind_palette(h.commands, bind("Ctrl+Shift"));
    h.key(10, Q, false);
    EXPECT_TRUE(h.state.palette->suspended);
    EXPECT_NE(h.take_debug().find("  hotkey: palette rebound to Ctrl+Shift\n"), std::string::npos);
}

TEST(HotkeyListener, SwapKeyTablesRefiltersButReportsUnfilteredLengths) {
    Harness h;
    const KeyTable palette = {{0xA2, {ActionKind::Note}}, {Q, {ActionKind::Usage}}};
    listener_swap_key_tables(h.commands, palette, {});
    h.key(0, 0x41, true);
    EXPECT_EQ(h.take_debug(), "  hotkey: key tables swapped (2 palette, 0 toolbar)\n  hotkey: vk=0x?? down -> Pass\n");
    EXPECT_EQ(h.state.dictation.action_keys, (KeyTable{palette[1]}));
    EXPECT_EQ(h.state.palette->keys, (KeyTable{palette[1]}));
    EXPECT_EQ(h.state.palette_keys, palette);
    EXPECT_TRUE(h.state.dictation.toolbar_keys.empty());
}

TEST(HotkeyListener, SwallowableKeysFollowTheChordAndTheSession) {
    Harness h;
    EXPECT_FALSE(h.state.swallowable.keys.test(X));
    h.key(0, C, true);
    h.key(0, W, true);
    EXPECT_TRUE(h.state.swallowable.keys.test(X));
    h.key(500, W, false);
    EXPECT_FALSE(h.state.swallowable.keys.test(X));
    listener_set_session(h.commands, true);
    h.key(600, C, false);
    // The session's keys are claimed before the toolbar is armed (a click may arm it by a command
    // that only the next key applies); the machine still passes them until then.
    for (std::uint16_t k :
         {std::uint16_t{0x2C}, std::uint16_t{0x1B}, T, std::uint16_t{0x45}, std::uint16_t{0x53}, std::uint16_t{0x41}})
        EXPECT_TRUE(h.state.swallowable.keys.test(k)) << k;
    h.take();
    EXPECT_FALSE(h.key(650, T, true));
    h.key(660, T, false);
    listener_arm_toolbar(h.commands);
    EXPECT_TRUE(h.key(700, 0x45, true));  // E applies the arming and is the toolbar's key at once
    EXPECT_TRUE(h.key(720, 0x45, false));
    EXPECT_EQ(h.take(), (std::vector<E>{E{E::Action{{ActionKind::Element}}}}));
    listener_set_session(h.commands, false);
    h.key(800, Q, true);
    EXPECT_FALSE(h.state.swallowable.keys.test(0x1B));
    EXPECT_FALSE(h.state.swallowable.keys.test(T));
}

// Each chord made of modifiers claims its keys with those modifiers from the start, so the hook
// takes a key that comes with the chord even before it has read the chord; a chord with an
// ordinary key in it claims nothing ahead.
TEST(HotkeyListener, ChordKeysAreClaimedWithTheChordsModifiersAhead) {
    namespace mod = platform::modifier;
    using Chorded = platform::KeyClaims::Chorded;
    platform::VkSet x;
    x.set(X);
    const struct {
        const char* dictation;
        std::optional<const char*> palette;
        std::vector<Chorded> want;
    } rows[] = {
        {"Ctrl+Win", "Ctrl+Shift", {{mod::ctrl | mod::super, x}, {mod::ctrl | mod::shift, x}}},
        {"RAlt+LShift", std::nullopt, {{mod::alt | mod::shift, x}}},
        {"Ctrl+F9", "Alt+Win", {{mod::alt | mod::super, x}}},
    };
    for (const auto& r : rows) {
        Harness h(r.dictation, r.palette);
        EXPECT_EQ(h.state.swallowable.chorded, r.want) << r.dictation;
        EXPECT_FALSE(h.state.swallowable.keys.test(X)) << r.dictation;
    }
}

// The machines judge taps by when the keys happened, not by when the listener got to read them:
// each row is read long after (or long before) its event time.
TEST(HotkeyListener, TapsAreJudgedByTheEventTimes) {
    struct Key {
        Millis at;
        std::uint16_t vk;
        bool down;
    };
    struct Case {
        const char* name;
        Millis read_step;  // the listener's clock moves this much between two reads
        std::vector<Key> keys;
        std::vector<E> want;
    };
    const std::vector<Key> double_tap = {{0, C, true},    {10, W, true},  {200, W, false},
                                         {210, C, false}, {450, C, true}, {460, W, true}};
    const std::vector<Key> slow_tap = {{0, C, true},    {10, W, true},  {320, W, false},
                                       {330, C, false}, {400, C, true}, {410, W, true}};
    const std::vector<Key> late_second = {{0, C, true},    {10, W, true},  {200, W, false},
                                          {210, C, false}, {590, C, true}, {601, W, true}};
    const E engage{E::Engage{}}, release{E::Release{}}, hands_free{E::HandsFree{}};
    const Case cases[] = {
        {"a double tap read by a stalled reader", 700, double_tap, {engage, release, hands_free}},
        {"a double tap read at once", 0, double_tap, {engage, release, hands_free}},
        {"a hold of 310 ms read at once is no tap", 0, slow_tap, {engage, release, engage}},
        {"a second press 401 ms after the release, read at once", 0, late_second, {engage, release, engage}},
        {"the same read by a stalled reader", 700, late_second, {engage, release, engage}},
    };
    for (const Case& c : cases) {
        Harness h;
        Millis read = 100000;
        for (const Key& k : c.keys) h.key_read(read += c.read_step, k.at, k.vk, k.down);
        EXPECT_EQ(h.take(), c.want) << c.name;
    }
}

TEST(HotkeyListener, CommandsTakeTheTimeOfTheEventThatAppliesThem) {
    Harness h;
    listener_set_session(h.commands, true);
    h.key_read(0, 1000, Q, true);
    listener_arm_toolbar(h.commands);
    // Read late, but the arming counts from when Q went up, and T came 5990 ms after that.
    h.key_read(50000, 2000, Q, false);
    EXPECT_TRUE(h.key_read(90000, 7990, T, true));
    EXPECT_EQ(h.take(), (std::vector<E>{E{E::Action{{ActionKind::Selection}}}}));
    listener_arm_toolbar(h.commands);
    h.key_read(90001, 8000, T, false);
    EXPECT_FALSE(h.key_read(90002, 14001, T, true));  // 6001 ms after the arming: passed
    EXPECT_TRUE(h.take().empty());
}

TEST(HotkeyListener, KeepsGoingWhenTheEngineStopsListening) {
    Harness h;
    h.events = Receiver<E>();
    h.key(0, C, true);
    h.key(0, W, true);
    h.key(10, W, false);
    EXPECT_EQ(h.neutralized, 1);
    h.commands.reset();  // the command channel closes too
    h.key(20, W, true);
    EXPECT_TRUE(h.state.dictation.chord_held);
}

TEST(HotkeyListener, DebugVariable) {
    EXPECT_FALSE(hotkey_debug_from_env(nullptr));
    EXPECT_FALSE(hotkey_debug_from_env("0"));
    EXPECT_FALSE(hotkey_debug_from_env("\xFF"));
    for (const char* on : {"", "1", "00", "false", "yes"}) EXPECT_TRUE(hotkey_debug_from_env(on)) << on;
}

TEST(HotkeyListenerThread, RunsTheMachinesOverTheHookAndTakesCommands) {
    auto hooks = std::make_shared<platform::fake::FakeInputHooks>();
    auto [events, commands] = start_hotkey_listener(bind("Ctrl+Win"), bind("Ctrl+Shift"), kPaletteKeys,
                                                    build_action_key_table({}), hooks, stderr_logger())
                                  .value();
    ASSERT_TRUE(hooks->wait_keyboard_running());
    EXPECT_EQ(hooks->key(C, true), false);
    EXPECT_EQ(hooks->key(W, true), false);
    EXPECT_TRUE(hooks->swallowable().keys.test(X));
    EXPECT_EQ(hooks->key(X, true), true);
    EXPECT_EQ(hooks->key(X, false), true);
    EXPECT_EQ(hooks->key(W, false), false);
    // The neutralizer went out through the hooks and came back marked injected, unseen by the machines.
    const auto injected = hooks->injected();
    ASSERT_EQ(injected.size(), 2u);
    EXPECT_EQ(injected[0].vk, 0x07);
    EXPECT_TRUE(injected[0].down);
    EXPECT_FALSE(injected[1].down);
    auto next = [&] { return events.recv_timeout(std::chrono::seconds(2)).second; };
    EXPECT_EQ(next(), E{E::Engage{}});
    EXPECT_EQ(next(), (E{E::Action{{ActionKind::Note}}}));
    EXPECT_EQ(next(), E{E::Release{}});

    ASSERT_TRUE(listener_set_capture(commands, true));
    EXPECT_EQ(hooks->key(K, true), false);
    EXPECT_EQ(next(), captured("K", false));
}

TEST(HotkeyListenerThread, AFailingHookEndsTheListenerAndSaysWhy) {
    auto hooks = std::make_shared<platform::fake::FakeInputHooks>();
    hooks->fail_next_run(Error("the global keyboard is not available — no X display could be opened"));
    ::testing::internal::CaptureStderr();
    auto [events, commands] =
        start_hotkey_listener(bind("Ctrl+Win"), std::nullopt, {}, {}, hooks, stderr_logger()).value();
    EXPECT_FALSE(events.recv().has_value());  // the event channel closes with the thread
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "hotkey listener failed: the global keyboard is not available — no X display could be opened\n");
    EXPECT_FALSE(listener_rebind_dictation(commands, bind("Ctrl+Alt")));
    EXPECT_FALSE(listener_set_session(commands, true));
}
