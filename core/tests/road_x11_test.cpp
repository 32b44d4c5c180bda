// The whole dictation road through the real engine: the chord held with xdotool on the test
// display, speech played into the "mic" sink, the phrase model recognising it, and the text
// pasted into a real window, with what the user had copied back on the clipboard afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/phrase_home.h"
#include "zorvik/common/fs.h"
#include "zorvik/test_support/engine.h"
#include "zorvik/test_support/env.h"
#include "zorvik/test_support/test_window.h"
#include "zorvik/platform/accessibility.h"
#include "zorvik/platform/clipboard.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zorvik::test_support::Engine;
using zorvik::test_support::event_text;
using zorvik::test_support::event_type;
using zorvik::test_support::missing_tool;
using zorvik::test_support::PhraseHome;
using zorvik::test_support::run_output;
using zorvik::test_support::start_listening_engine;

namespace {

const char* const kPhrase = " hello from zorvik";

// Waits until xclip reads `want` for `form` from the clipboard; the last read.
std::string wait_clipboard_form(const std::string& form, const std::string& want) {
    std::string got;
    for (int i = 0; i < 40 && got != want; ++i) {
        std::this_thread::sleep_for(100ms);
        got = run_output("timeout 5 xclip -selection clipboard -t " + form + " -o 2>/dev/null").value_or("");
    }
    return got;
}

std::string type_of(const std::string& line) {
    std::string t = zorvik::test_support::event_type(line);
    if (t == "state") t.append(":").append(zorvik::test_support::event_text(line, "state"));
    return t;
}

// Why a road test that reads controls over the accessibility bus cannot run here; "" when it can.
std::string accessible_road_unavailable() {
    if (std::getenv("DISPLAY") == nullptr) return "no DISPLAY: the test display is not running";
    if (std::getenv("PULSE_SERVER") == nullptr) return "no PULSE_SERVER: the sound fixture is not running";
    if (const auto tool = missing_tool({"xdotool", "espeak-ng", "paplay"}); !tool.empty())
        return tool + " is not installed";
    if (auto access = zorvik::platform::open_accessibility(); !access) return access.error().display();
    return {};
}

// Holds the chord, speaks into the microphone and lets go; waits until the engine is idle again.
void hold_speak_release(Engine& engine, const fs::path& speech) {
    ASSERT_TRUE(run_output("xdotool keydown ctrl+super"));
    ASSERT_FALSE(engine.until_state("listening", 10s).empty());
    run_output("paplay --device=mic " + speech.string());
    EXPECT_TRUE(engine.until_speech_taken_in()) << ::testing::PrintToString(engine.seen);
    ASSERT_TRUE(run_output("xdotool keyup ctrl+super"));
    // Recognition shares the machine with the other tests; give it time.
    ASSERT_FALSE(engine.until_state("idle", 90s).empty()) << ::testing::PrintToString(engine.seen);
}

TEST(RoadX11, HoldSpeakReleasePastesTheRecognisedText) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY: the test display is not running";
    if (std::getenv("PULSE_SERVER") == nullptr) GTEST_SKIP() << "no PULSE_SERVER: the sound fixture is not running";
    if (const auto tool = missing_tool({"xdotool", "espeak-ng", "paplay", "xclip"}); !tool.empty())
        GTEST_SKIP() << tool << " is not installed";

    PhraseHome dir("road-x11", kPhrase);
    ASSERT_TRUE(dir.made());
    const fs::path speech = dir.speech("hello from the test display");
    ASSERT_FALSE(speech.empty());

    zorvik::test_support::TestWindow window("Zorvik road");
    ASSERT_TRUE(window.wait_ready());
    EXPECT_TRUE(zorvik::test_support::activate_window_named("Zorvik road"));

    // The user had copied an image (with its file's address) before dictating.
    const fs::path png = fs::path(ZORVIK_SOURCE_DIR) / "fuzz/seeds/png_fuzz/rgba_2x2.png";
    const std::string png_bytes = zorvik::read_file(png).value_or(std::string());
    ASSERT_FALSE(png_bytes.empty());
    const std::string uri = "file://" + png.string() + "\r\n";
    std::ofstream(dir.path() / "uri", std::ios::binary) << uri;
    ASSERT_TRUE(window.send("copy image/png=" + png.string() + " text/uri-list=" + (dir.path() / "uri").string()));
    ASSERT_EQ(window.wait_line("copied"), "");
    ASSERT_EQ(wait_clipboard_form("image/png", png_bytes), png_bytes);

    dir.enter();
    auto started = start_listening_engine(dir);
    Engine& engine = *started;

    ASSERT_TRUE(run_output("xdotool keydown ctrl+super"));
    const std::string listening = engine.until_state("listening", 10s);
    ASSERT_FALSE(listening.empty());
    run_output("paplay --device=mic " + speech.string());
    EXPECT_TRUE(engine.until_speech_taken_in()) << ::testing::PrintToString(engine.seen);
    ASSERT_TRUE(run_output("xdotool keyup ctrl+super"));

    const std::string idle = engine.until_state("idle", 30s);
    ASSERT_FALSE(idle.empty());
    std::vector<std::string> road;
    for (const auto& l : engine.seen) {
        const std::string t = type_of(l);
        if (t.rfind("state:", 0) == 0 || t == "transcript" || t == "discarded") road.push_back(t);
    }
    ASSERT_EQ(road, (std::vector<std::string>{"state:listening", "state:processing", "transcript", "state:idle"}))
        << ::testing::PrintToString(engine.seen);
    std::string transcript;
    for (const auto& l : engine.seen)
        if (type_of(l) == "transcript") transcript = l;
    EXPECT_EQ(zorvik::test_support::event_text(transcript, "text"), "Hello from zorvik.") << transcript;
    EXPECT_EQ(zorvik::test_support::event_text(transcript, "insertion"), "paste") << transcript;
    EXPECT_EQ(zorvik::test_support::event_text(transcript, "focus.window_title"), "Zorvik road") << transcript;

    EXPECT_EQ(window.wait_text("Hello from zorvik."), "Hello from zorvik.");
    // The image is back, byte for byte, once the paste is done.
    EXPECT_TRUE(wait_clipboard_form("image/png", png_bytes) == png_bytes);
    EXPECT_EQ(wait_clipboard_form("text/uri-list", uri), uri);

    std::ifstream history(dir.home() / ".zorvik" / "history.jsonl");
    std::vector<std::string> lines;
    for (std::string l; std::getline(history, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Hello from zorvik."), std::string::npos) << lines[0];

    engine.send(R"({"type":"shutdown"})");
    EXPECT_FALSE(engine.until_event("exiting", 5s).empty());
}

// Dictations one after another, each where the caret is: the first at the start of the text and
// the third at the start of a line go in as they are; the second follows the first's full stop
// and is spaced from it. The caret is read through the accessibility bus.
TEST(RoadX11, DictationsInARowAreSpacedFromTheWordBeforeTheCaret) {
    if (const std::string why = accessible_road_unavailable(); !why.empty()) GTEST_SKIP() << why;

    PhraseHome dir("road-spaced", kPhrase);
    ASSERT_TRUE(dir.made());
    const fs::path speech = dir.speech("hello from the test display");
    ASSERT_FALSE(speech.empty());
    zorvik::test_support::TestWindow window("Zorvik spaced");
    ASSERT_TRUE(window.wait_ready());
    EXPECT_TRUE(zorvik::test_support::activate_window_named("Zorvik spaced"));

    dir.enter();
    auto started = start_listening_engine(dir);
    Engine& engine = *started;
    auto dictate = [&] {
        engine.seen.clear();
        hold_speak_release(engine, speech);
    };
    dictate();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_EQ(window.wait_text("Hello from zorvik."), "Hello from zorvik.");
    dictate();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_EQ(window.wait_text("Hello from zorvik. Hello from zorvik."), "Hello from zorvik. Hello from zorvik.");
    // The transcript itself carries no space; only what went in at the caret did.
    std::string transcript;
    for (const auto& l : engine.seen)
        if (type_of(l) == "transcript") transcript = l;
    EXPECT_EQ(zorvik::test_support::event_text(transcript, "text"), "Hello from zorvik.") << transcript;
    run_output("xdotool key Return");
    ASSERT_EQ(window.wait_text("Hello from zorvik. Hello from zorvik.\\n"), "Hello from zorvik. Hello from zorvik.\\n");
    dictate();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_EQ(window.wait_text("Hello from zorvik. Hello from zorvik.\\nHello from zorvik."),
              "Hello from zorvik. Hello from zorvik.\\nHello from zorvik.");

    engine.send(R"({"type":"shutdown"})");
    EXPECT_FALSE(engine.until_event("exiting", 5s).empty());
}

// A dictation that replaces a selection is spaced from what comes before the selection, not
// from its own last character: a selected word after a space, then everything.
TEST(RoadX11, ADictationOverASelectionIsSpacedFromWhatPrecedesIt) {
    if (const std::string why = accessible_road_unavailable(); !why.empty()) GTEST_SKIP() << why;

    PhraseHome dir("road-selection", kPhrase);
    ASSERT_TRUE(dir.made());
    const fs::path speech = dir.speech("hello from the test display");
    ASSERT_FALSE(speech.empty());
    zorvik::test_support::TestWindow window("Zorvik selection");
    ASSERT_TRUE(window.wait_ready());
    EXPECT_TRUE(zorvik::test_support::activate_window_named("Zorvik selection"));
    ASSERT_TRUE(window.send("select 1 Hello world"));
    ASSERT_EQ(window.wait_line("selected"), "");
    // Selects with the keys, as a user does, until the window holds the selection.
    auto select_with = [&](const std::string& keys, const std::string& want) {
        ASSERT_TRUE(run_output("xdotool key " + keys));
        std::string got;
        EXPECT_TRUE(zorvik::test_support::eventually(
            [&] {
                window.send("selection");
                got = window.wait_line("selection:");
                return got == want;
            },
            10s))
            << keys << ": " << got;
    };

    dir.enter();
    auto started = start_listening_engine(dir);
    Engine& engine = *started;
    select_with("End ctrl+Left ctrl+shift+Right", "world");
    hold_speak_release(engine, speech);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_EQ(window.wait_text("Hello Hello from zorvik."), "Hello Hello from zorvik.");

    // Everything, the caret at its end.
    select_with("ctrl+Home ctrl+shift+End", "Hello Hello from zorvik.");
    hold_speak_release(engine, speech);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_EQ(window.wait_text("Hello from zorvik."), "Hello from zorvik.");

    engine.send(R"({"type":"shutdown"})");
    EXPECT_FALSE(engine.until_event("exiting", 5s).empty());
}

// A mode key pressed while the chord is held runs its mode and no dictation: the dictionary's
// quick-add card opens, and letting go of the chord ends the listening quietly, without a
// discarded event or a silence warning. A dictation after it goes in as ever.
TEST(RoadX11, AModeKeyWithTheChordRunsTheModeAndNoDictation) {
    if (const std::string why = accessible_road_unavailable(); !why.empty()) GTEST_SKIP() << why;

    PhraseHome dir("road-mode", kPhrase);
    ASSERT_TRUE(dir.made());
    const fs::path speech = dir.speech("hello from the test display");
    ASSERT_FALSE(speech.empty());
    // A window the accessibility bus cannot read: the selection is asked for with the copy chord.
    const auto unread = [] {
        zorvik::test_support::EnvScope no_bridge{{"NO_AT_BRIDGE", "1"}};
        return std::make_unique<zorvik::test_support::TestWindow>("Zorvik mode");
    };
    const auto shown = unread();
    zorvik::test_support::TestWindow& window = *shown;
    ASSERT_TRUE(window.wait_ready());
    EXPECT_TRUE(zorvik::test_support::activate_window_named("Zorvik mode"));

    dir.enter();
    auto started = start_listening_engine(dir);
    Engine& engine = *started;
    ASSERT_TRUE(run_output("xdotool keydown ctrl+super"));
    ASSERT_FALSE(engine.until_state("listening", 10s).empty());
    // The microphone has heard the (silent) room before the mode key goes down.
    EXPECT_FALSE(engine
                     .until(
                         [](const std::string& l) {
                             return event_type(l) == "permissions" && event_text(l, "mic.state") == "silent";
                         },
                         10s)
                     .empty());
    ASSERT_TRUE(run_output("xdotool key d"));
    EXPECT_EQ(engine.until_event("mode", 10s), R"({"type":"mode","mode":"dictionary"})")
        << ::testing::PrintToString(engine.seen);
    ASSERT_TRUE(run_output("xdotool keyup ctrl+super"));
    const std::size_t after_mode = engine.seen.size();

    // Whatever the first release caused comes before the next hold's listening.
    hold_speak_release(engine, speech);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    std::vector<std::string> between;
    for (std::size_t i = after_mode; i < engine.seen.size(); ++i) {
        const std::string t = type_of(engine.seen[i]);
        if (t == "state:listening") break;
        if (t != "level") between.push_back(zorvik::test_support::said_line(engine.seen[i]));
    }
    for (const auto& said : between) {
        EXPECT_NE(said.rfind("error", 0), 0u) << said;
        EXPECT_NE(said, "discarded") << ::testing::PrintToString(engine.seen);
        EXPECT_NE(said, "state") << ::testing::PrintToString(engine.seen);
    }
    EXPECT_EQ(window.wait_text("Hello from zorvik."), "Hello from zorvik.");

    engine.send(R"({"type":"shutdown"})");
    EXPECT_FALSE(engine.until_event("exiting", 5s).empty());
}

// Dictating into a password entry: the engine refuses the paste, says so, and neither the
// clipboard nor the field changes.
TEST(RoadX11, PasswordFieldGetsInsertBlockedAndNothingChanges) {
    if (const std::string why = accessible_road_unavailable(); !why.empty()) GTEST_SKIP() << why;

    PhraseHome dir("road-secret", kPhrase);
    ASSERT_TRUE(dir.made());
    const fs::path speech = dir.speech("hello from the test display");
    ASSERT_FALSE(speech.empty());

    zorvik::test_support::TestWindow window("Zorvik secret", "form");
    ASSERT_TRUE(window.wait_ready());
    EXPECT_TRUE(zorvik::test_support::activate_window_named("Zorvik secret"));
    ASSERT_TRUE(window.send("focus password"));
    ASSERT_EQ(window.wait_line("focused:"), "password");

    auto clipboard = zorvik::platform::open_clipboard();
    ASSERT_TRUE(clipboard) << clipboard.error().display();
    auto mark = (*clipboard)->set_text("the user's own clip");
    ASSERT_TRUE(mark) << mark.error().display();

    dir.enter();
    auto started = start_listening_engine(dir);
    Engine& engine = *started;

    hold_speak_release(engine, speech);
    if (::testing::Test::HasFatalFailure()) return;

    std::vector<std::string> road;
    std::string blocked, transcript;
    for (const auto& l : engine.seen) {
        const std::string t = type_of(l);
        if (t == "insert_blocked") blocked = l;
        if (t == "transcript") transcript = l;
        if (t.rfind("state:", 0) == 0 || t == "transcript" || t == "insert_blocked") road.push_back(t);
    }
    EXPECT_EQ(road, (std::vector<std::string>{"state:listening", "state:processing", "insert_blocked", "transcript",
                                              "state:idle"}))
        << ::testing::PrintToString(engine.seen);
    EXPECT_EQ(zorvik::test_support::event_text(blocked, "reason"), "secure_input") << blocked;
    EXPECT_EQ(zorvik::test_support::event_text(transcript, "insertion"), "failed") << transcript;
    EXPECT_EQ(zorvik::test_support::event_text(transcript, "focus.role"), "Edit") << transcript;
    EXPECT_EQ(zorvik::test_support::event_text(transcript, "focus.name"), "Password") << transcript;

    // Nothing took the clipboard from us, and the field got no text.
    EXPECT_TRUE((*clipboard)->holds(*mark));
    EXPECT_EQ(window.wait_line("password:", 1s), "");

    engine.send(R"({"type":"shutdown"})");
    EXPECT_FALSE(engine.until_event("exiting", 5s).empty());
}

}  // namespace
