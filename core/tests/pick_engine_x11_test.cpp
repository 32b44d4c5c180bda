// A pick through the built engine during a free session: the GTK test window's two widgets
// under a pointer moved through the input devices, a click or Esc, and the desktop given
// back afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "zorvik/platform/accessibility.h"
#include "support/phrase_home.h"
#include "zorvik/test_support/pick_form.h"
#include "zorvik/test_support/engine.h"
#include "zorvik/test_support/test_window.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zorvik::test_support::another_client_can_grab;
using zorvik::test_support::Box;
using zorvik::test_support::Engine;
using zorvik::test_support::event_text;
using zorvik::test_support::event_type;
using zorvik::test_support::Form;
using zorvik::test_support::move_pointer;
using zorvik::test_support::PhraseHome;
using zorvik::test_support::place_form;
using zorvik::test_support::run_output;
using zorvik::test_support::start_listening_engine;

namespace {

std::size_t hovers_named(const std::vector<std::string>& seen, const std::string& name) {
    std::size_t n = 0;
    for (const auto& l : seen) n += event_type(l) == "pick_hover" && event_text(l, "name") == name;
    return n;
}

bool is_log(const std::string& l, const std::string& message) {
    return event_type(l) == "log" && event_text(l, "message") == message;
}

}  // namespace

TEST(PickEngineX11, HoverEachWidgetClickOneThenEscapeAndTheDesktopIsFreeAgain) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY: the test display is not running";
    if (std::getenv("PULSE_SERVER") == nullptr) GTEST_SKIP() << "no PULSE_SERVER: the sound fixture is not running";
    if (auto access = zorvik::platform::open_accessibility(); !access) GTEST_SKIP() << access.error().display();
    if (!run_output("command -v xdotool >/dev/null && echo ok")) GTEST_SKIP() << "xdotool is not installed";

    PhraseHome dir("pick-x11", " picked");
    ASSERT_TRUE(dir.made());

    zorvik::test_support::TestWindow win("Zorvik pick", "form");
    const Form placed = place_form(win, "Zorvik pick");
    ASSERT_TRUE(placed.ready) << "the test window did not get the focus";
    const Box button = placed.button;
    const Box entry = placed.entry;
    ASSERT_GT(button.w, 0);
    ASSERT_GT(entry.w, 0);
    move_pointer(Box{1, 1, 0, 0});

    dir.enter();
    auto started = start_listening_engine(dir);
    Engine& engine = *started;

    engine.send(R"({"type":"start"})");
    const std::string free = engine.until_event("free", 10s);
    ASSERT_FALSE(free.empty()) << ::testing::PrintToString(engine.seen);
    const fs::path assets = event_text(free, "assets_dir");

    // Hover the entry, then the button, then click it.
    engine.send(R"({"type":"free_pick"})");
    const std::string asked = "free: pick an element — click to capture, Esc or right-click to cancel";
    ASSERT_FALSE(engine.until([&](const std::string& l) { return is_log(l, asked); }, 10s).empty())
        << ::testing::PrintToString(engine.seen);
    EXPECT_TRUE(zorvik::test_support::desktop_held());
    // The engine says it hovers the widget named `name`.
    auto hovers = [&](const std::string& name) {
        return !engine
                    .until(
                        [&](const std::string& l) {
                            return event_type(l) == "pick_hover" && event_text(l, "name") == name;
                        },
                        200ms)
                    .empty();
    };
    ASSERT_TRUE(zorvik::test_support::hover_until(entry, [&] { return hovers("Message"); }));
    ASSERT_TRUE(zorvik::test_support::hover_until(button, [&] { return hovers("Press me"); }));
    run_output("xdotool click 1");
    const std::string done = engine.until_event("pick_done", 10s);
    ASSERT_FALSE(done.empty()) << ::testing::PrintToString(engine.seen);
    EXPECT_EQ(event_text(done, "name"), "Press me");
    EXPECT_EQ(event_text(done, "role"), "button");
    EXPECT_EQ(hovers_named(engine.seen, "Message"), 1u);
    EXPECT_EQ(hovers_named(engine.seen, "Press me"), 1u);
    EXPECT_TRUE(another_client_can_grab());

    // Its screenshot files it.
    const fs::path shot = assets / "button.png";
    std::ofstream(shot) << "png";
    engine.send(R"({"type":"free_element","path":")" + shot.string() + R"("})");
    const std::string ref = engine.until_event("free_ref", 10s);
    EXPECT_EQ(event_text(ref, "kind"), "element") << ref;

    // A second pick ended with Esc.
    engine.send(R"({"type":"free_pick"})");
    ASSERT_FALSE(engine.until([&](const std::string& l) { return is_log(l, asked); }, 10s).empty());
    // Escape until the keyboard loop takes it.
    ASSERT_TRUE(zorvik::test_support::act_until(
        [] { run_output("xdotool key Escape"); },
        [&] {
            return !engine
                        .until([](const std::string& l) { return is_log(l, "free: element pick cancelled (esc)"); },
                               200ms)
                        .empty();
        }))
        << ::testing::PrintToString(engine.seen);
    EXPECT_FALSE(engine.until_event("pick_cancelled", 5s).empty());
    EXPECT_TRUE(another_client_can_grab());

    engine.send(R"({"type":"cancel"})");
    EXPECT_FALSE(engine.until_event("discarded", 10s).empty());
    engine.send(R"({"type":"shutdown"})");
    EXPECT_FALSE(engine.until_event("exiting", 5s).empty());
    engine.wait_exit(5s);
}
