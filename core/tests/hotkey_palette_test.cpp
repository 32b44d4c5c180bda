// Palette modes, their key letters and the visibility of the built-in controls.
#include <gtest/gtest.h>

#include "hotkey/palette.h"
#include "zorvik/platform/env.h"
#include "zorvik/test_support/env.h"

namespace zorvik {
namespace {

using Strings = std::vector<std::string>;
using Keys = std::map<std::string, std::string>;

const Strings kDefaultHiddenBar = {"bar.grab",       "bar.meeting",   "bar.video",
                                   "bar.dictionary", "bar.translate", "bar.usage"};

class PaletteTest : public ::testing::Test {
protected:
    zorvik::test_support::EnvGuard hotkey_{"ZORVIK_HOTKEY", std::nullopt};
};

TEST_F(PaletteTest, ParsingAKey) {
    struct Case {
        std::string text;
        std::optional<char> letter;
    };
    const Case cases[] = {{"s", 'S'}, {" Q ", 'Q'}, {"7", '7'},  {"ab", {}},
                          {"é", {}},  {"-", {}},    {"   ", {}}, {"", {}}};
    for (const auto& c : cases) {
        auto r = hotkey::parse_button_key(c.text);
        if (c.letter) {
            ASSERT_TRUE(r) << c.text;
            EXPECT_EQ(*r, *c.letter);
        } else {
            ASSERT_FALSE(r) << c.text;
            EXPECT_EQ(r.error(), "\"" + c.text + "\" is not a single letter or digit");
        }
    }
    EXPECT_EQ(hotkey::builtin_button_default_key(0), 'S');
    EXPECT_EQ(hotkey::builtin_button_default_key(7), 'C');
    EXPECT_EQ(hotkey::builtin_button_default_key(8), std::nullopt);
    EXPECT_EQ(hotkey::utf16_unit_to_string(0xD800), "");
    EXPECT_EQ(hotkey::utf16_unit_to_string(0xDFFF), "");
    EXPECT_EQ(hotkey::utf16_unit_to_string(0x41), "A");
    EXPECT_EQ(hotkey::utf16_unit_to_string(0xE9), "é");
}

TEST_F(PaletteTest, HiddenListKeepsForeignIdsAndRebuildsShownList) {
    config::Config c;
    c.hidden_buttons = Strings{"hud.free"};
    EXPECT_TRUE(hotkey::validate_mode_keys(c, Strings{" hud.grab ", "hud.grab", "bar.grab"}, std::nullopt).empty());
    EXPECT_EQ(c.hidden_buttons, Strings{"hud.grab"});
    EXPECT_EQ(c.shown_buttons, (Strings{"bar.meeting", "bar.video", "bar.dictionary", "bar.translate", "bar.usage"}));

    EXPECT_TRUE(hotkey::validate_mode_keys(c, Strings{}, std::nullopt).empty());
    EXPECT_EQ(c.hidden_buttons, std::nullopt);
    EXPECT_EQ(c.shown_buttons, kDefaultHiddenBar);

    // An id that names no built-in control is somebody else's: stored, and never dropped.
    EXPECT_TRUE(hotkey::validate_mode_keys(c, Strings{"future.thing"}, std::nullopt).empty());
    EXPECT_TRUE(hotkey::validate_mode_keys(c, Strings{"hud.video"}, std::nullopt).empty());
    EXPECT_EQ(c.hidden_buttons, (Strings{"future.thing", "hud.video"}));
    const auto views = hotkey::control_views(c);
    ASSERT_EQ(views.size(), 17u);
    EXPECT_EQ(views[3].id, "hud.video");
    EXPECT_TRUE(views[3].hidden);
    EXPECT_FALSE(views[11].hidden);  // bar.grab is shown through shown_buttons
}

TEST_F(PaletteTest, ControlsThatMayNotBeHiddenRefuseTheWholeList) {
    config::Config c;
    const config::Config before = c;
    const auto refusals =
        hotkey::validate_mode_keys(c, Strings{"hud.settings", "bar.finish", "hud.grab"}, Keys{{"grab", "X"}});
    EXPECT_EQ(refusals, (Strings{
                            "hud.settings cannot be hidden — it is how you get back to these settings",
                            "bar.finish cannot be hidden — it is how a running recording is stopped or thrown away",
                        }));
    EXPECT_EQ(c, before);
    EXPECT_EQ(hotkey::cannot_hide_message("hud.grab"), "");
}

TEST_F(PaletteTest, KeyTableRefusals) {
    struct Case {
        Keys keys;
        Strings refusals;
    };
    const Case cases[] = {
        {{{"grab", "s"}}, {}},
        {{{"note", "S"}}, {"key S is on both Screenshot and Hands-free note — one key, one mode."}},
        {{{"note", "S"}, {"meeting", "S"}},
         {"key S is on both Screenshot and Hands-free note — one key, one mode.",
          "key S is on both Screenshot and Meeting — one key, one mode."}},
        {{{"grab", "é"}}, {"mode grab: \"é\" is not a single letter or digit"}},
        {{{"grab", "ab"}}, {"mode grab: \"ab\" is not a single letter or digit"}},
        {{{" bogus ", "X"}},
         {"mode bogus is not one of grab, note, meeting, video, free, dictionary, translate, usage"}},
    };
    for (const auto& k : cases) {
        config::Config c;
        c.mode_keys = Keys{{"video", "Z"}};
        EXPECT_EQ(hotkey::validate_mode_keys(c, std::nullopt, k.keys), k.refusals) << ::testing::PrintToString(k.keys);
        if (k.refusals.empty())
            EXPECT_EQ(c.mode_keys, std::nullopt);  // equal to the default: nothing stored
        else
            EXPECT_EQ(c.mode_keys, (Keys{{"video", "Z"}}));
    }
}

TEST_F(PaletteTest, KeysMustKeepClearOfTheChordAndPaletteButtons) {
    config::Config c;
    c.hotkey = "Ctrl+V";
    EXPECT_EQ(hotkey::validate_mode_keys(c, std::nullopt, Keys{}),
              Strings{"key V is part of the dictation chord Ctrl+V, so Screen recording would never fire."});
    EXPECT_TRUE(hotkey::validate_mode_keys(c, std::nullopt, Keys{{"video", "R"}}).empty());
    EXPECT_EQ(c.mode_keys, (Keys{{"video", "R"}}));
    EXPECT_EQ(hotkey::effective_mode_keys(c), (std::vector<char>{'S', 'N', 'M', 'R', 'F', 'D', 'T', 'C'}));

    config::Config d;
    d.buttons = std::vector<config::ButtonEntry>{
        {.id = "a", .label = "  ", .key = "d", .where = Strings{" Palette "}},
    };
    EXPECT_EQ(hotkey::palette_button_label_for_key(d, 'D'), "?");
    EXPECT_EQ(hotkey::validate_mode_keys(d, std::nullopt, Keys{}),
              Strings{"key D is already the ? button's key on the mode row, so Dictionary cannot have it too."});
    // A stored text that does not parse falls back to the default letter silently.
    d.mode_keys = Keys{{"dictionary", "??"}};
    EXPECT_EQ(hotkey::mode_key_views(d)[5].key, "D");
    EXPECT_EQ(hotkey::mode_key_actions(d)[5], (std::pair<char, std::uint16_t>{'D', 5}));
    EXPECT_EQ(hotkey::mode_key_labels(d)[7], (std::pair<char, std::string>{'C', "Claude usage"}));
}

}  // namespace
}  // namespace zorvik
