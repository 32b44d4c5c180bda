#include "hotkey/binding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

using namespace zorvik::hotkey;

namespace {

Binding parse(std::string_view text) {
    auto r = parse_binding(text);
    EXPECT_TRUE(r.binding) << text << ": " << r.refusal;
    return r.binding.value_or(Binding{});
}

PressedSet held(std::initializer_list<std::uint16_t> keys) {
    PressedSet s;
    for (auto k : keys) s.insert(k);
    return s;
}

}  // namespace

TEST(ParseBinding, AcceptedTextsGiveCanonicalPartsAndDisplay) {
    struct Case {
        const char* text;
        const char* display;
        std::vector<BindingPart> parts;
    };
    const Case cases[] = {
        {"ctrl + win", "Ctrl+Win", {{PartKind::Ctrl}, {PartKind::Win}}},
        {"Win+Ctrl", "Win+Ctrl", {{PartKind::Win}, {PartKind::Ctrl}}},
        {"LCtrl+Ctrl", "LCtrl+Ctrl", {{PartKind::LCtrl}, {PartKind::Ctrl}}},
        {"ctrlleft+ctrlright+lalt+roption",
         "LCtrl+RCtrl+LAlt+RAlt",
         {{PartKind::LCtrl}, {PartKind::RCtrl}, {PartKind::LAlt}, {PartKind::RAlt}}},
        {"lshift+RSHIFT+lcmd+rcommand",
         "LShift+RShift+LWin+RWin",
         {{PartKind::LShift}, {PartKind::RShift}, {PartKind::LWin}, {PartKind::RWin}}},
        {"F13", "F13", {{PartKind::Key, 0x7C}}},
        {"f05", "F5", {{PartKind::Key, 0x74}}},
        {"F24", "F24", {{PartKind::Key, 0x87}}},
        {"Ctrl+F", "Ctrl+F", {{PartKind::Ctrl}, {PartKind::Key, 0x46}}},
        {"ctrl+pageup", "Ctrl+Pageup", {{PartKind::Ctrl}, {PartKind::Key, 0x21}}},
        {"Alt+PAGE_UP", "Alt+Page_up", {{PartKind::Alt}, {PartKind::Key, 0x21}}},
        {"shift+esc", "Shift+Esc", {{PartKind::Shift}, {PartKind::Key, 0x1B}}},
        {"meta+k", "Win+K", {{PartKind::Win}, {PartKind::Key, 0x4B}}},
        {"opt+7", "Alt+7", {{PartKind::Alt}, {PartKind::Key, 0x37}}},
        {"Cmd+return+grave", "Win+Return+Grave", {{PartKind::Win}, {PartKind::Key, 0x0D}, {PartKind::Key, 0xC0}}},
        {"Pause", "Pause", {{PartKind::Key, 0x13}}},
        {"Home", "Home", {{PartKind::Key, 0x24}}},
        {"caps_lock", "Caps_lock", {{PartKind::Key, 0x14}}},
        {"PrintScreen", "Printscreen", {{PartKind::Key, 0x2C}}},
        {"Shift", "Shift", {{PartKind::Shift}}},
        {"A+B", "A+B", {{PartKind::Key, 0x41}, {PartKind::Key, 0x42}}},
        {"\tctrl\u00A0+ space ", "Ctrl+Space", {{PartKind::Ctrl}, {PartKind::Key, 0x20}}},
        {"Ctrl+\nK", "Ctrl+K", {{PartKind::Ctrl}, {PartKind::Key, 0x4B}}},
    };
    for (const auto& c : cases) {
        auto r = parse_binding(c.text);
        ASSERT_TRUE(r.binding) << c.text << ": " << r.refusal;
        EXPECT_EQ(r.binding->display, c.display) << c.text;
        EXPECT_EQ(r.binding->parts, c.parts) << c.text;
    }
}

TEST(ParseBinding, RefusalsNameThePieceAndTheWholeTextQuoted) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "empty component in binding \"\""},
        {"Ctrl++K", "empty component in binding \"Ctrl++K\""},
        {"Ctrl+", "empty component in binding \"Ctrl+\""},
        {"Ctrl+ +K", "empty component in binding \"Ctrl+ +K\""},
        {"Ctrl+Foo", "\"Foo\" is not a recognised key in binding \"Ctrl+Foo\""},
        {"Ctrl+ F0 ", "\"F0\" is not a recognised key in binding \"Ctrl+ F0 \""},
        {"Ctrl+F25", "\"F25\" is not a recognised key in binding \"Ctrl+F25\""},
        {"Ctrl+F-1", "\"F-1\" is not a recognised key in binding \"Ctrl+F-1\""},
        {"Ctrl+\xC3\xA9", "\"\xC3\xA9\" is not a recognised key in binding \"Ctrl+\xC3\xA9\""},
        {"Ctrl+\"x\\", "\"\\\"x\\\\\" is not a recognised key in binding \"Ctrl+\\\"x\\\\\""},
        {"Ctrl+a\x01", "\"a\\u{1}\" is not a recognised key in binding \"Ctrl+a\\u{1}\""},
        {"Ctrl+Control+K", "Ctrl appears twice in binding \"Ctrl+Control+K\""},
        {"Alt+k+K", "K appears twice in binding \"Alt+k+K\""},
        {"Ctrl+F5+f05", "F5 appears twice in binding \"Ctrl+F5+f05\""},
        {"control+option+command+super", "Win appears twice in binding \"control+option+command+super\""},
        {"K", "\"K\" needs a modifier \u2014 a bare character key would fire while typing"},
        {" space", "\" space\" needs a modifier \u2014 a bare character key would fire while typing"},
        {"Esc", "\"Esc\" needs a modifier \u2014 a bare character key would fire while typing"},
        {"Tab", "\"Tab\" needs a modifier \u2014 a bare character key would fire while typing"},
    };
    for (const auto& [text, refusal] : cases) {
        auto r = parse_binding(text);
        EXPECT_FALSE(r.binding) << text;
        EXPECT_EQ(r.refusal, refusal) << text;
    }
}

TEST(ParseBinding, AloneOnlyTheSpecialKeysAndModifiersAreAccepted) {
    for (const char* ok : {"F1", "F24", "Pause", "CapsLock", "PageUp", "PageDown", "End", "Home", "PrintScreen",
                           "Insert", "NumLock", "ScrollLock", "Win", "RAlt"})
        EXPECT_TRUE(parse_binding(ok).binding) << ok;
    for (const char* bad : {"A", "0", "Enter", "Space", "Esc", "Grave", "Tab"})
        EXPECT_FALSE(parse_binding(bad).binding) << bad;
}

TEST(Binding, SamePartsIgnoresOrderButNotSides) {
    EXPECT_TRUE(same_parts(parse("ctrl + win"), parse("Win+Ctrl")));
    EXPECT_FALSE(same_parts(parse("Ctrl+Win"), parse("LCtrl+Win")));
    EXPECT_FALSE(same_parts(parse("Ctrl+Win"), parse("Ctrl+Win+K")));
    EXPECT_TRUE(same_parts(parse("Alt+K"), parse("k+alt")));
}

TEST(Binding, ChordSatisfiedOnlyByExactModifiers) {
    const Binding cw = parse("Ctrl+Win");
    const Binding lcw = parse("LCtrl+Win");
    struct Case {
        const Binding* b;
        PressedSet keys;
        bool satisfied;
    };
    const Case cases[] = {
        {&cw, held({0xA2, 0x5B}), true},
        {&cw, held({0xA3, 0x5C}), true},
        {&cw, held({0xA2, 0x5B, 0xA0}), false},  // an extra modifier spoils it
        {&cw, held({0xA2, 0x5B, 0x54}), true},   // other keys do not matter
        {&cw, held({0xA2}), false},
        {&cw, held({0xA2, 0xA3, 0x5B}), true},
        {&lcw, held({0xA3, 0x5B}), false},
        {&lcw, held({0xA2, 0x5B}), true},
        {&lcw, held({0xA2, 0xA3, 0x5B}), false},  // right Ctrl is not named by LCtrl+Win
    };
    for (const auto& c : cases) EXPECT_EQ(chord_satisfied(c.b->parts, c.keys), c.satisfied) << c.b->display;

    const Binding ak = parse("Alt+K");
    EXPECT_TRUE(chord_satisfied(ak.parts, held({0xA5, 0x4B})));
    EXPECT_FALSE(chord_satisfied(ak.parts, held({0xA5})));
}

TEST(Binding, UsesVkAndFilterActionKeys) {
    const Binding css = parse("Ctrl+Shift+S");
    EXPECT_TRUE(binding_uses_vk(css, 0xA3));
    EXPECT_TRUE(binding_uses_vk(css, 0x53));
    EXPECT_FALSE(binding_uses_vk(css, 0x5B));
    const KeyTable table = {
        {0x53, {ActionKind::ScreenGrab}}, {0xA2, {ActionKind::Note}},  {0x4E, {ActionKind::Note}},
        {0xA1, {ActionKind::Video}},      {0xA4, {ActionKind::Usage}},
    };
    EXPECT_EQ(filter_action_keys(table, css), (KeyTable{table[2], table[4]}));
    EXPECT_EQ(filter_action_keys(table, parse("Ctrl+Shift")), (KeyTable{table[0], table[2], table[4]}));
}

TEST(Binding, DefaultsTakeEmptyTextSilentlyAndReportRefusals) {
    std::string said;
    const zorvik::Logger err = [&said](std::string_view line) {
        said += line;
        said += '\n';
    };
    EXPECT_EQ(main_binding_or_default("", err).display, "Ctrl+Win");
    EXPECT_EQ(palette_binding_or_default("", err).display, "Ctrl+Shift");
    EXPECT_EQ(said, "");
    EXPECT_EQ(main_binding_or_default("alt+space", err).display, "Alt+Space");
    EXPECT_EQ(main_binding_or_default("Ctrl+Foo", err).display, "Ctrl+Win");
    EXPECT_EQ(palette_binding_or_default("K", err).display, "Ctrl+Shift");
    EXPECT_EQ(said,
              "hotkey \"Ctrl+Foo\" rejected (\"Foo\" is not a recognised key in binding \"Ctrl+Foo\") \u2014 falling "
              "back to Ctrl+Win\n"
              "palette hotkey \"K\" rejected (\"K\" needs a modifier \u2014 a bare character key would fire while "
              "typing) \u2014 falling back to Ctrl+Shift\n");
}

TEST(KeyTables, ToolbarKeysAndActionKeysSetting) {
    const KeyTable extra = {{0x31, {ActionKind::Custom, "b2"}}};
    const KeyTable toolbar = build_action_key_table(extra);
    ASSERT_EQ(toolbar.size(), 6u);
    EXPECT_EQ(toolbar[0], (ActionKey{0x54, {ActionKind::Selection}}));
    EXPECT_EQ(toolbar[1], (ActionKey{0x45, {ActionKind::Element}}));
    EXPECT_EQ(toolbar[2], (ActionKey{0x53, {ActionKind::ScreenGrab}}));
    EXPECT_EQ(toolbar[3], (ActionKey{0x41, {ActionKind::AnnotatedGrab}}));
    EXPECT_EQ(toolbar[4], (ActionKey{0x2C, {ActionKind::ScreenGrab}}));
    EXPECT_EQ(toolbar[5], extra[0]);

    const KeyTable modes = {{0x4E, {ActionKind::Note}}};
    const KeyTable both = {modes[0], extra[0]};
    for (const char* off : {"off", "OFF", "oFf", "0"})
        EXPECT_TRUE(action_keys_for_setting(off, modes, extra).empty()) << off;
    for (const char* on : {"1", "", "00", " off", "no", "\xFF"})
        EXPECT_EQ(action_keys_for_setting(on, modes, extra), both) << on;
    EXPECT_EQ(action_keys_for_setting(nullptr, modes, extra), both);
}

TEST(KeyTables, FirstEntryOnAKeyWins) {
    const KeyTable t = {{0x4E, {ActionKind::Note}}, {0x4E, {ActionKind::Video}}};
    ASSERT_NE(find_action_key(t, 0x4E), nullptr);
    EXPECT_EQ(find_action_key(t, 0x4E)->action.kind, ActionKind::Note);
    EXPECT_EQ(find_action_key(t, 0x4F), nullptr);
}

TEST(KeyDisplayName, EveryNameParsesBackToTheSameKey) {
    int named = 0;
    for (std::uint16_t code = 0; code < 256; ++code) {
        auto name = key_display_name(code);
        if (!name) continue;
        ++named;
        auto r = parse_binding("Ctrl+" + *name);
        ASSERT_TRUE(r.binding) << *name;
        EXPECT_EQ(r.binding->parts.back(), (BindingPart{PartKind::Key, code})) << *name;
    }
    EXPECT_EQ(named, 15 + 10 + 26 + 24);
    EXPECT_EQ(key_display_name(0xC0), "Backquote");
    EXPECT_EQ(key_display_name(0x2C), "PrintScreen");
    EXPECT_EQ(key_display_name(0x7C), "F13");
    EXPECT_FALSE(key_display_name(0xA2));
    EXPECT_FALSE(key_display_name(0x25));
}

TEST(ActionId, ReadableForm) {
    EXPECT_EQ(action_readable({ActionKind::Selection}), "Selection");
    EXPECT_EQ(action_readable({ActionKind::AnnotatedGrab}), "AnnotatedGrab");
    EXPECT_EQ(action_readable({ActionKind::Custom, "b3"}), "Custom(b3)");
}
