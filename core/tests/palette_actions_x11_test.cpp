// The palette's Meeting, Dictionary and Usage keys and the buttons' own keys through the real
// engine on the test display: hold the palette chord, tap the key, read the engine's answer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "approved_config.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/json_writer.h"
#include "zorvik/test_support/hook_ready.h"
#include "zorvik/test_support/engine.h"
#include "zorvik/test_support/env.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zorvik::test_support::Engine;
using zorvik::test_support::EnvScope;
using zorvik::test_support::event_text;
using zorvik::test_support::event_type;
using zorvik::test_support::TempDir;

namespace {

// Ctrl+Shift held past the palette's grace time, then the mode key.
void palette_key(const std::string& key) {
    ASSERT_EQ(std::system("xdotool keydown ctrl+shift"), 0);
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(std::system(("xdotool key " + key).c_str()), 0);
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(std::system("xdotool keyup ctrl+shift"), 0);
}

// The environment of an engine on the test display, from a home of its own.
EnvScope display_engine_env(const fs::path& home) {
    return EnvScope{{"HOME", home.string()},
                    {"USERPROFILE", std::nullopt},
                    {"ZORVIK_MODELS_DIR", (home / "models").string()},
                    {"ZORVIK_SOUNDS", "off"},
                    {"ZORVIK_HOTKEY_DEBUG", "1"},
                    {"ZORVIK_MODEL", std::nullopt},
                    {"ZORVIK_CONFIG", std::nullopt},
                    {"ZORVIK_HOTKEY", std::nullopt},
                    {"ZORVIK_PALETTE_HOTKEY", std::nullopt},
                    {"ZORVIK_ACTION_KEYS", std::nullopt},
                    {"XDG_DATA_HOME", std::nullopt}};
}

std::string line_of(std::string_view type, std::string_view message) {
    std::string out;
    zorvik::JsonWriter w(out);
    w.begin_object().member("type", type);
    if (type == "mode")
        w.member("mode", message);
    else
        w.member("message", message);
    w.end_object();
    return out;
}

}  // namespace

TEST(PaletteActionsX11, MeetingDictionaryAndUsageKeys) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY: the test display is not running";
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool";
    const TempDir dir("palette-x11");
    const fs::path home = dir.path();
    const EnvScope env = display_engine_env(home);

    const fs::path engine_log = home / "stderr.txt";
    Engine engine(zorvik::test_support::engine_logging_to(engine_log));
    ASSERT_NE(engine.until_event("permissions", 10s), "");
    ASSERT_TRUE(zorvik::test_support::engine_hook_in_place(engine_log));

    // No speech model here: a meeting that starts says so.
    palette_key("m");
    EXPECT_EQ(engine.until([](const std::string& l) { return event_type(l) == "error"; }, 10s),
              line_of("error", "no speech model yet — open Zorvik and download it before dictating"));

    // Nothing is selected: the dictionary's quick-add card opens.
    palette_key("d");
    EXPECT_EQ(engine.until_event("mode", 10s), line_of("mode", "dictionary"));

    palette_key("c");
    const fs::path credentials = home / ".claude" / ".credentials.json";
    EXPECT_EQ(engine.until(
                  [](const std::string& l) {
                      return event_type(l) == "log" && event_text(l, "message").starts_with("usage: failed");
                  },
                  10s),
              line_of("log", "usage: failed — no credentials at " + credentials.string() + " (" +
                                 zorvik::read_file(credentials).error().display() + ")"));
    EXPECT_EQ(event_text(engine.until_event("usage", 10s), "status"), "failed");
    for (const auto& l : engine.seen) EXPECT_EQ(l.find("not available in this engine yet"), std::string::npos) << l;

    engine.send(R"({"type":"shutdown"})");
    EXPECT_EQ(engine.wait_exit(10s), 0);
}

// A button's key runs that button, by its id: also after the list was reordered.
TEST(PaletteActionsX11, AButtonKeyRunsItsOwnButton) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY: the test display is not running";
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool";
    const TempDir dir("palette-buttons-x11");
    const fs::path home = dir.path();
    const EnvScope env = display_engine_env(home);
    fs::create_directories(home / ".zorvik");
    const auto entry = [](const std::string& id, const std::string& key) {
        return "[[buttons]]\nid = \"" + id + "\"\nkind = \"command\"\ncommand = \"echo\"\nargs = [\"" + id +
               "\"]\nstdout = \"notify\"\nkey = \"" + key + "\"\nwhere = [\"palette\"]\napproved = true\n\n";
    };
    ASSERT_NO_FATAL_FAILURE(
        write_approved_config(home / ".zorvik" / "config.toml", entry("first", "1") + entry("second", "2")));

    const fs::path engine_log = home / "stderr.txt";
    Engine engine(zorvik::test_support::engine_logging_to(engine_log));
    ASSERT_NE(engine.until_event("permissions", 10s), "");
    ASSERT_TRUE(zorvik::test_support::engine_hook_in_place(engine_log));
    const auto run_end = [&] {
        return engine.until(
            [](const std::string& l) { return event_type(l) == "action_run" && event_text(l, "outcome") != "started"; },
            10s);
    };

    palette_key("2");
    std::string end = run_end();
    EXPECT_EQ(event_text(end, "id"), "second") << end;
    EXPECT_EQ(event_text(end, "detail"), "second") << end;

    // The same buttons, the other way round.
    engine.send(
        R"({"type":"set_config","buttons":[)"
        R"({"id":"second","kind":"command","command":"echo","args":["second"],"stdout":"notify","key":"2","where":["palette"]},)"
        R"({"id":"first","kind":"command","command":"echo","args":["first"],"stdout":"notify","key":"1","where":["palette"]}]})");
    ASSERT_NE(engine.until_event("config", 10s), "");
    palette_key("2");
    end = run_end();
    EXPECT_EQ(event_text(end, "id"), "second") << end;
    EXPECT_EQ(event_text(end, "detail"), "second") << end;

    engine.send(R"({"type":"shutdown"})");
    EXPECT_EQ(engine.wait_exit(10s), 0);
}
