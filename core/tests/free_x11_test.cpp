// Free mode through the real engine: speech played into the "mic" sink and recognised by the
// phrase model, references filed while it records, and the note finished by the front end's
// command (pasted where the user clicks) or by a double tap of the chord (pasted at the caret).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/phrase_home.h"
#include "zorvik/common/fs.h"
#include "zorvik/platform/accessibility.h"
#include "zorvik/test_support/engine.h"
#include "zorvik/test_support/test_window.h"
// Last: Xlib's macros (Status, None) would break the headers above.
#include "zorvik/test_support/x11_keys.h"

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

std::string slurp(const fs::path& p) { return zorvik::read_file(p).value_or(std::string()); }

// The narrative as the test window prints it: the note without its front matter, escaped.
std::string window_form(const std::string& note) {
    std::string body = note.substr(note.find("\n---\n") + 5);
    while (!body.empty() && body.front() == '\n') body.erase(0, 1);
    return zorvik::test_support::window_escaped(body);
}

class FreeX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY: the test display is not running";
        if (std::getenv("PULSE_SERVER") == nullptr) GTEST_SKIP() << "no PULSE_SERVER: the sound fixture is not running";
        if (const auto tool = missing_tool({"xdotool", "espeak-ng", "paplay"}); !tool.empty())
            GTEST_SKIP() << tool << " is not installed";
        home = std::make_unique<PhraseHome>("free-x11", kPhrase);
        ASSERT_TRUE(home->made());
        dir = home->path();
        speech = home->speech("hello from the test display");
        ASSERT_FALSE(speech.empty());
        home->enter();
    }
    void TearDown() override { home.reset(); }

    std::unique_ptr<Engine> start_engine() { return start_listening_engine(*home); }
    // Starts a session by command and speaks into it; the session's assets folder.
    fs::path record(Engine& engine) {
        engine.send(R"({"type":"toggle"})");
        const std::string free = engine.until_event("free", 10s);
        EXPECT_EQ(zorvik::test_support::event_flag(free, "active"), true) << free;
        EXPECT_FALSE(engine.until_state("free", 5s).empty());
        run_output("paplay --device=mic " + speech.string());
        EXPECT_TRUE(engine.until_speech_taken_in()) << ::testing::PrintToString(engine.seen);
        return event_text(free, "assets_dir");
    }

    std::unique_ptr<PhraseHome> home;
    fs::path dir;
    fs::path speech;
};

}  // namespace

TEST_F(FreeX11, ACommandFinishWithReferencesPastesWhereTheUserClicks) {
    if (auto access = zorvik::platform::open_accessibility(); !access) GTEST_SKIP() << access.error().display();
    zorvik::test_support::TestWindow window("Zorvik free");
    ASSERT_TRUE(window.wait_ready());
    EXPECT_TRUE(zorvik::test_support::activate_window_named("Zorvik free"));
    auto engine = start_engine();
    const fs::path assets = record(*engine);
    ASSERT_TRUE(fs::is_directory(assets)) << assets;

    window.send("select 1 int main() {}\n");
    ASSERT_EQ(window.wait_line("selected"), "");
    engine->send(R"({"type":"free_selection"})");
    const std::string text_ref = engine->until_event("free_ref", 10s);
    EXPECT_EQ(event_text(text_ref, "kind"), "text") << text_ref;
    EXPECT_EQ(event_text(text_ref, "preview"), "int main() {}") << text_ref;

    // The front end saves a pasted image into the session's folder and names it.
    const fs::path image = assets / "clip-1.png";
    std::ofstream(image, std::ios::binary) << "\x89PNG\r\n\x1a\n";
    engine->send(R"({"type":"free_image","path":")" + image.string() + "\"}");
    const std::string image_ref = engine->until_event("free_ref", 5s);
    EXPECT_EQ(event_text(image_ref, "kind"), "image") << image_ref;
    EXPECT_EQ(event_text(image_ref, "source"), "clip-1.png") << image_ref;

    window.send("select 1 Hello world.\n");  // the note goes after this line, where the user clicks
    ASSERT_EQ(window.wait_line("selected"), "");
    engine->send(R"({"type":"toggle"})");
    const std::string tip = engine->until(
        [](const std::string& l) { return event_type(l) == "tip" && event_text(l, "message").starts_with("Click"); },
        60s);
    EXPECT_EQ(event_text(tip, "message"), "Click where the note should go");
    const std::string note = engine->until_event("note", 10s);
    ASSERT_FALSE(note.empty()) << ::testing::PrintToString(engine->seen);
    EXPECT_NE(event_text(note, "text").find("Hello from zorvik."), std::string::npos) << note;
    const fs::path note_path = event_text(note, "path");
    const std::string written = slurp(note_path);
    EXPECT_NE(written.find("\nkind: free-session\nrefs: 2\n---\n\n"), std::string::npos) << written;
    EXPECT_NE(written.find("> int main() {}\n> — selection from "), std::string::npos) << written;
    EXPECT_NE(written.find("![ref 2](" + fs::canonical(image).string() + ")"), std::string::npos) << written;
    const std::string refs = slurp(assets / "refs.json");
    EXPECT_NE(refs.find("\"kind\": \"text\""), std::string::npos) << refs;
    EXPECT_NE(refs.find("\"kind\": \"image\""), std::string::npos) << refs;

    // The click that places it: held long enough for the poll to see it.
    EXPECT_TRUE(
        zorvik::test_support::on_window_named("Zorvik free", "windowactivate --sync mousemove --window %1 300 60"));
    run_output("xdotool mousedown 1 sleep 0.2 mouseup 1");
    // Spaced from the full stop before the caret, as a dictation would be.
    ASSERT_TRUE(window_form(written).starts_with("Hello from zorvik.")) << written;
    const std::string spaced = "Hello world. " + window_form(written);
    EXPECT_EQ(window.wait_text(spaced, 10s), spaced);
    EXPECT_FALSE(engine
                     ->until(
                         [](const std::string& l) {
                             return event_text(l, "message") == "free: narrative pasted where you clicked";
                         },
                         5s)
                     .empty());

    engine->send(R"({"type":"shutdown"})");
    EXPECT_FALSE(engine->until_event("exiting", 5s).empty());
}

// The note goes in at the caret spaced from the text before it, as a dictation does (the
// character before the caret is read over the accessibility bus).
TEST_F(FreeX11, ADoubleTapFinishPastesAtTheCaretOfTheFocusedField) {
    if (auto access = zorvik::platform::open_accessibility(); !access) GTEST_SKIP() << access.error().display();
    zorvik::test_support::TestWindow window("Zorvik chord");
    ASSERT_TRUE(window.wait_ready());
    EXPECT_TRUE(zorvik::test_support::activate_window_named("Zorvik chord"));
    ASSERT_TRUE(window.send("select 1 Hello world."));
    ASSERT_EQ(window.wait_line("selected"), "");
    ASSERT_TRUE(run_output("xdotool key End"));
    auto engine = start_engine();
    record(*engine);

    // Timed by the server, so a loaded machine cannot make it two single taps.
    ASSERT_TRUE(zorvik::test_support::double_tap_ctrl_super());
    const std::string ended = engine->until(
        [](const std::string& l) {
            return event_type(l) == "free" && zorvik::test_support::event_flag(l, "active") == false;
        },
        10s);
    ASSERT_FALSE(ended.empty()) << ::testing::PrintToString(engine->seen);
    const std::string note = engine->until_event("note", 60s);
    ASSERT_FALSE(note.empty()) << ::testing::PrintToString(engine->seen);
    const std::string written = slurp(event_text(note, "path"));
    const std::string spaced = "Hello world. " + window_form(written);
    EXPECT_EQ(window.wait_text(spaced, 10s), spaced);
    bool pasted = false, asked = false;
    for (const auto& l : engine->seen) {
        if (event_text(l, "message") == "free: narrative pasted at the caret (and on the clipboard)") pasted = true;
        if (event_text(l, "message") == "Click where the note should go") asked = true;
    }
    EXPECT_TRUE(pasted) << ::testing::PrintToString(engine->seen);
    EXPECT_FALSE(asked);

    engine->send(R"({"type":"shutdown"})");
    EXPECT_FALSE(engine->until_event("exiting", 5s).empty());
}

// A session decodes with the model it started with: a switch is refused, and the other
// settings of the same command are dropped with it.
TEST_F(FreeX11, TheSpeechModelCannotBeSwitchedDuringASession) {
    auto engine = start_engine();
    engine->send(R"({"type":"toggle"})");
    ASSERT_FALSE(engine->until_state("free", 10s).empty());
    engine->send(R"({"type":"set_config","dictation_model":"base.en","translate_language":"German"})");
    EXPECT_EQ(engine->until_event("error", 10s),
              R"({"type":"error","message":"models: cannot switch the speech model during a recording session"})");
    engine->send(R"({"type":"get_config"})");
    EXPECT_EQ(event_text(engine->until_event("config", 10s), "translate_language"), "English");
    EXPECT_FALSE(fs::exists(home->home() / ".zorvik" / "config.toml"));
    for (const auto& l : engine->seen) EXPECT_NE(event_type(l), "model_progress") << l;

    engine->send(R"({"type":"cancel"})");
    engine->send(R"({"type":"shutdown"})");
    EXPECT_FALSE(engine->until_event("exiting", 10s).empty());
}
