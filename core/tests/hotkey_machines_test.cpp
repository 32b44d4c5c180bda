#include "hotkey/machines.h"

#include <gtest/gtest.h>

using namespace zorvik::hotkey;

namespace {

constexpr std::uint16_t C = 0xA2, W = 0x5B, S = 0xA0, ALT = 0xA4, X = 0x58, Y = 0x59, Q = 0x51, T = 0x54, ESC = 0x1B,
                        PS = 0x2C;

using E = HotkeyEvent;
const std::optional<E> none;
const E engage{E::Engage{}}, release{E::Release{}}, hands_free{E::HandsFree{}};
E action(ActionKind k, std::string b = {}) { return E{E::Action{{k, std::move(b)}}}; }
E toolbar(bool open) { return E{E::Toolbar{open}}; }
E palette(bool open, bool pinned = false) { return E{E::Palette{open, pinned}}; }

const KeyTable kPaletteKeys = {{X, {ActionKind::Note}}, {Y, {ActionKind::Custom, "b4"}}, {X, {ActionKind::Video}}};

Binding bind(const char* text) { return *parse_binding(text).binding; }

struct Step {
    Millis t;
    std::uint16_t vk;
    bool down;
    std::optional<E> event = std::nullopt;
    KeyVerdict verdict = KeyVerdict::Pass;
    bool neutralize = false;
};
constexpr auto SUP = KeyVerdict::Suppress;

struct Scenario {
    const char* name;
    const char* chord;
    bool session;
    std::vector<Step> steps;
};

std::string describe(const std::optional<E>& e) {
    if (!e) return "none";
    return std::string(debug_word(*e)) + (std::holds_alternative<E::Palette>(e->value)
                                              ? (std::get<E::Palette>(e->value).open ? " open" : " closed")
                                              : "");
}

void run_dictation(const Scenario& sc) {
    DictationMachine m(bind(sc.chord), kPaletteKeys, build_action_key_table({}));
    m.set_session(sc.session);
    for (std::size_t i = 0; i < sc.steps.size(); ++i) {
        const Step& s = sc.steps[i];
        auto r = dictation_step(m, s.vk, s.down, s.t);
        SCOPED_TRACE(::testing::Message() << sc.name << ", step " << i << " (t=" << s.t << " vk=0x" << std::hex << s.vk
                                          << (s.down ? " down" : " up") << ")");
        EXPECT_EQ(r.event, s.event) << "got " << describe(r.event) << ", want " << describe(s.event);
        EXPECT_EQ(r.verdict, s.verdict);
        EXPECT_EQ(r.neutralize, s.neutralize);
    }
}

void run_palette(const Scenario& sc) {
    PaletteMachine m(bind(sc.chord), kPaletteKeys);
    m.set_session(sc.session);
    for (std::size_t i = 0; i < sc.steps.size(); ++i) {
        const Step& s = sc.steps[i];
        auto r = palette_step(m, s.vk, s.down, s.t);
        SCOPED_TRACE(::testing::Message() << sc.name << ", step " << i << " (t=" << s.t << " vk=0x" << std::hex << s.vk
                                          << (s.down ? " down" : " up") << ")");
        EXPECT_EQ(r.event, s.event) << "got " << describe(r.event) << ", want " << describe(s.event);
        EXPECT_EQ(r.verdict, s.verdict);
    }
}

}  // namespace

TEST(DictationMachine, Scenarios) {
    const Scenario scenarios[] = {
        {"hold then let go, Win first up",
         "Ctrl+Win",
         false,
         {{0, C, true}, {10, W, true, engage, {}, true}, {1010, W, false, release}, {1020, C, false}}},
        {"double tap gives hands-free; its hold is no tap",
         "Ctrl+Win",
         false,
         {{0, C, true},
          {0, W, true, engage, {}, true},
          {250, W, false, release},
          {250, C, false},
          {550, C, true},
          {550, W, true, hands_free, {}, true},
          {800, W, false},
          {800, C, false},
          {1000, C, true},
          {1000, W, true, engage, {}, true},
          {1100, W, false, release},
          {1100, C, false}}},
        {"a 301 ms hold is no tap",
         "Ctrl+Win",
         false,
         {{0, C, true},
          {0, W, true, engage, {}, true},
          {301, W, false, release},
          {301, C, false},
          {350, C, true},
          {350, W, true, engage, {}, true}}},
        {"second press 401 ms after a tap is a new hold",
         "Ctrl+Win",
         false,
         {{0, C, true}, {0, W, true, engage, {}, true}, {100, W, false, release}, {501, W, true, engage, {}, true}}},
        {"action key held 2 s before the chord",
         "Ctrl+Win",
         false,
         {{0, X, true},
          {1000, X, true},
          {2000, C, true},
          {2000, W, true, action(ActionKind::Note), {}, true},
          {2500, W, false},
          {2500, C, false},
          {2600, X, false}}},
        {"action key held 6 s before the chord is stale",
         "Ctrl+Win",
         false,
         {{0, X, true}, {6000, C, true}, {6000, W, true, engage, {}, true}, {6100, W, false, release}}},
        {"action key during the hold, then a second one",
         "Ctrl+Win",
         false,
         {{0, C, true},
          {0, W, true, engage, {}, true},
          {500, X, true, action(ActionKind::Note), SUP},
          {550, X, true, none, SUP},
          {600, X, false, none, SUP},
          {700, Y, true, none, SUP},
          {750, Y, false, none, SUP},
          {900, W, false, release},
          {900, C, false}}},
        {"second action key passes when the chord has no Win",
         "Ctrl+Alt",
         false,
         {{0, C, true},
          {0, ALT, true, engage},
          {500, X, true, action(ActionKind::Note), SUP},
          {600, X, false, none, SUP},
          {700, Y, true},
          {750, Y, false},
          {900, ALT, false, release}}},
        {"action key after the 5 s window",
         "Ctrl+Win",
         false,
         {{0, C, true},
          {0, W, true, engage, {}, true},
          {5001, X, true, none, SUP},
          {5100, X, false, none, SUP},
          {5200, W, false, release}}},
        {"action key within 5 s, exactly",
         "Ctrl+Alt",
         false,
         {{0, C, true}, {0, ALT, true, engage}, {5000, Y, true, action(ActionKind::Custom, "b4"), SUP}}},
        {"other letters pass and keep the chord",
         "Ctrl+Win",
         false,
         {{0, C, true}, {0, W, true, engage, {}, true}, {100, Q, true}, {150, Q, false}, {400, W, false, release}}},
        {"an extra modifier releases, letting go engages again",
         "Ctrl+Win",
         false,
         {{0, C, true},
          {0, W, true, engage, {}, true},
          {500, ALT, true, release},
          {900, ALT, false, engage, {}, true},
          {1500, W, false, release}}},
        {"the chord's own keys are never swallowed, Win up included",
         "Win+K",
         false,
         {{0, W, true}, {0, 0x4B, true, engage, {}, true}, {300, 0x4B, false, release}, {300, W, false}}},
        {"session: tap opens the toolbar, T runs Selection",
         "Ctrl+Win",
         true,
         {{0, C, true},
          {0, W, true, none, {}, true},
          {200, W, false, toolbar(true)},
          {200, C, false},
          {3000, T, true, action(ActionKind::Selection), SUP},
          {3050, T, false, none, SUP},
          {3100, T, true},
          {3150, T, false}}},
        {"session: Esc closes the armed toolbar",
         "Ctrl+Win",
         true,
         {{0, C, true},
          {0, W, true, none, {}, true},
          {200, W, false, toolbar(true)},
          {200, C, false},
          {6200, ESC, true, toolbar(false), SUP},
          {6250, ESC, false, none, SUP},
          {6300, ESC, true}}},
        {"session: after 6 s the toolbar keys pass",
         "Ctrl+Win",
         true,
         {{0, C, true},
          {0, W, true, none, {}, true},
          {200, W, false, toolbar(true)},
          {200, C, false},
          {6201, T, true},
          {6202, T, false},
          {6203, ESC, true}}},
        {"session: PrintScreen outside the toolbar window grabs the screen",
         "Ctrl+Win",
         true,
         {{0, PS, true, action(ActionKind::ScreenGrab), SUP}, {50, PS, false, none, SUP}}},
        {"session: PrintScreen is left alone when the chord uses it",
         "Ctrl+PrintScreen",
         true,
         {{0, PS, true}, {50, PS, false}}},
        {"session: a long hold gives nothing, a double tap hands-free and disarms",
         "Ctrl+Win",
         true,
         {{0, C, true},
          {0, W, true, none, {}, true},
          {1000, W, false},
          {1000, C, false},
          {2000, C, true},
          {2000, W, true, none, {}, true},
          {2100, W, false, toolbar(true)},
          {2300, W, true, hands_free, {}, true},
          {2400, W, false},
          {2400, C, false},
          {2500, T, true}}},
        {"outside a session PrintScreen passes", "Ctrl+Win", false, {{0, PS, true}, {50, PS, false}}},
        {"time going backwards saturates",
         "Ctrl+Win",
         false,
         {{1000, C, true},
          {1000, W, true, engage, {}, true},
          {900, W, false, release},
          {950, W, true, hands_free, {}, true}}},
    };
    for (const auto& sc : scenarios) run_dictation(sc);
}

TEST(DictationMachine, RebuildKeepsOnlyTheSession) {
    DictationMachine m(bind("Ctrl+Win"), kPaletteKeys, build_action_key_table({}));
    m.set_session(true);
    m.arm_toolbar(100);
    dictation_step(m, C, true, 200);
    DictationMachine n = m.rebuilt(bind("Ctrl+Alt"), kPaletteKeys, build_action_key_table({}));
    EXPECT_TRUE(n.session);
    EXPECT_FALSE(n.toolbar_armed);
    EXPECT_TRUE(n.pressed.empty());
    EXPECT_EQ(n.binding.display, "Ctrl+Alt");
}

TEST(DictationMachine, KeyTablesLoseTheChordsOwnKeys) {
    const KeyTable table = {{0x53, {ActionKind::ScreenGrab}}, {0xA2, {ActionKind::Note}}, {X, {ActionKind::Note}}};
    DictationMachine m(bind("Ctrl+Shift+S"), table, table);
    EXPECT_EQ(m.action_keys, (KeyTable{table[2]}));
    EXPECT_EQ(m.toolbar_keys, (KeyTable{table[2]}));
    m.swap_key_tables({}, table);
    EXPECT_TRUE(m.action_keys.empty());
    EXPECT_EQ(m.toolbar_keys, (KeyTable{table[2]}));
}

TEST(DictationMachine, ToolbarArmsOnlyInASession) {
    DictationMachine m(bind("Ctrl+Win"), kPaletteKeys, build_action_key_table({}));
    m.arm_toolbar(0);
    EXPECT_FALSE(m.toolbar_armed);
    m.set_session(true);
    m.arm_toolbar(10000);
    EXPECT_EQ(dictation_step(m, T, true, 16000).event, action(ActionKind::Selection));
    m.arm_toolbar(20000);
    m.set_session(false);
    EXPECT_FALSE(m.toolbar_armed);
}

TEST(PaletteMachine, Scenarios) {
    const Scenario scenarios[] = {
        {"held alone opens; a palette key after 500 ms runs it",
         "Ctrl+Shift",
         false,
         {{0, C, true},
          {0, S, true, palette(true)},
          {500, X, true, action(ActionKind::Note), SUP},
          {550, X, true, none, SUP},
          {600, X, false, none, SUP},
          {700, S, false},
          {700, C, false}}},
        {"a palette key 100 ms after the chord closes it and passes",
         "Ctrl+Shift",
         false,
         {{0, C, true},
          {0, S, true, palette(true)},
          {100, X, true, palette(false)},
          {150, X, false},
          {400, S, false},
          {400, C, false}}},
        {"a palette key exactly 300 ms after the chord is still too early",
         "Ctrl+Shift",
         false,
         {{0, C, true}, {0, S, true, palette(true)}, {300, X, true, palette(false)}}},
        {"two taps 350 ms apart pin; a palette key then runs and unpins",
         "Ctrl+Shift",
         false,
         {{0, C, true},
          {0, S, true, palette(true)},
          {100, S, false, palette(false)},
          {100, C, false},
          {300, C, true},
          {300, S, true, palette(true)},
          {450, S, false, palette(true, true)},
          {450, C, false},
          {900, Q, true},
          {950, Q, false},
          {1000, X, true, action(ActionKind::Note), SUP},
          {1050, X, false, none, SUP},
          {1200, X, true},
          {1250, X, false}}},
        {"a third tap closes the pinned palette",
         "Ctrl+Shift",
         false,
         {{0, C, true},
          {0, S, true, palette(true)},
          {100, S, false, palette(false)},
          {100, C, false},
          {300, C, true},
          {300, S, true, palette(true)},
          {450, S, false, palette(true, true)},
          {450, C, false},
          {600, C, true},
          {600, S, true},
          {700, S, false, palette(false)},
          {700, C, false}}},
        {"taps 401 ms apart do not pin",
         "Ctrl+Shift",
         false,
         {{0, C, true},
          {0, S, true, palette(true)},
          {100, S, false, palette(false)},
          {100, C, false},
          {350, C, true},
          {350, S, true, palette(true)},
          {501, S, false, palette(false)}}},
        {"a hold that saw another key is no tap",
         "Ctrl+Shift",
         false,
         {{0, C, true},
          {0, S, true, palette(true)},
          {50, Q, true, palette(false)},
          {60, Q, false},
          {100, S, false},
          {100, C, false},
          {300, C, true},
          {300, S, true, palette(true)},
          {400, S, false, palette(false)}}},
        {"a letter held before the chord keeps the palette shut",
         "Ctrl+Shift",
         false,
         {{0, Q, true}, {100, C, true}, {100, S, true}, {700, X, true}, {800, S, false}}},
        {"in a session the chord does nothing and its keys pass",
         "Ctrl+Shift",
         true,
         {{0, C, true},
          {0, S, true},
          {500, X, true},
          {600, X, false},
          {700, S, false},
          {700, C, false},
          {800, C, true},
          {800, S, true},
          {900, S, false}}},
    };
    for (const auto& sc : scenarios) run_palette(sc);
}

TEST(PaletteMachine, RebuildAndSessionKeepSuspension) {
    PaletteMachine m(bind("Ctrl+Shift"), kPaletteKeys);
    palette_step(m, C, true, 0);
    palette_step(m, S, true, 0);
    ASSERT_TRUE(m.open);
    m.set_session(true);
    EXPECT_TRUE(m.suspended);
    EXPECT_FALSE(m.open);
    m.set_session(false);
    EXPECT_FALSE(m.suspended);
}
