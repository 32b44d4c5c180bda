// set_binding through the real engine on the test display: after the command the listener
// acts on the new chord and no longer on the old one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "zorvik/common/fs.h"
#include "zorvik/test_support/hook_ready.h"
#include "zorvik/test_support/engine.h"
#include "zorvik/test_support/env.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zorvik::test_support::Engine;
using zorvik::test_support::EnvScope;
using zorvik::test_support::event_flag;
using zorvik::test_support::event_text;
using zorvik::test_support::event_type;
using zorvik::test_support::TempDir;

namespace {

// Without a speech model an engaged chord answers with this error, which shows it fired.
const std::string kEngaged = "no speech model yet";

void press(const std::string& chord) {
    ASSERT_EQ(std::system(("xdotool keydown " + chord).c_str()), 0);
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(std::system(("xdotool keyup " + chord).c_str()), 0);
}

// Whether a line is the error an engaged chord answers with.
bool engaged(const std::string& line) {
    return event_type(line) == "error" && event_text(line, "message").starts_with(kEngaged);
}

TEST(SettingsX11, SetBindingMovesTheDictationChord) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY: the test display is not running";
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool";
    const TempDir dir("settings-x11");
    const fs::path home = dir.path();
    // the saved chord still changes; the environment's wins on restart
    const EnvScope env{{"HOME", home.string()},         {"ZORVIK_MODELS_DIR", (home / "models").string()},
                       {"ZORVIK_SOUNDS", "off"},        {"ZORVIK_HOTKEY_DEBUG", "1"},
                       {"ZORVIK_HOTKEY", "Ctrl+Win"},   {"ZORVIK_MODEL", std::nullopt},
                       {"ZORVIK_CONFIG", std::nullopt}, {"ZORVIK_PALETTE_HOTKEY", std::nullopt},
                       {"XDG_DATA_HOME", std::nullopt}};

    const fs::path engine_log = home / "stderr.txt";
    Engine engine(zorvik::test_support::engine_logging_to(engine_log));
    ASSERT_NE(engine.until_event("permissions", 10s), "");
    ASSERT_TRUE(zorvik::test_support::engine_hook_in_place(engine_log));

    engine.send(R"({"type":"set_binding","chord":"Ctrl+Alt+J"})");
    const std::string bound = engine.until_text("hotkey: bound to", 5s);
    EXPECT_NE(bound.find("hotkey: bound to Ctrl+Alt+J and saved, but ZORVIK_HOTKEY is set and wins on restart"),
              std::string::npos)
        << bound;
    const std::string view = engine.until_event("config", 5s);
    EXPECT_EQ(event_text(view, "hotkey"), "Ctrl+Alt+J") << view;
    EXPECT_EQ(event_flag(view, "hotkey_overridden"), true) << view;
    auto saved = zorvik::read_file(home / ".zorvik" / "config.toml");
    ASSERT_TRUE(saved.has_value());
    EXPECT_NE(saved->find("hotkey = \"Ctrl+Alt+J\"\n"), std::string::npos) << *saved;

    press("ctrl+super");
    // The hook reads keys in order: once it has seen the probe key, it has seen the old chord.
    ASSERT_TRUE(zorvik::test_support::engine_hook_in_place(engine_log));
    engine.send(R"({"type":"ping"})");
    ASSERT_NE(engine.until_event("pong", 5s), "");
    EXPECT_EQ(std::ranges::count_if(engine.seen, engaged), 0) << "the old chord still fires";

    press("ctrl+alt+j");
    EXPECT_NE(engine.until(engaged, 5s), "") << "the new chord does not fire";

    engine.close_input();
    engine.rest(5s);
}

}  // namespace
