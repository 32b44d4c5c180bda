// A pick through the built engine during a free session: the GTK test window's two widgets
// under a pointer moved through the input devices, a click or Esc, and the desktop given
// back afterwards; a minimised window where the pointer goes, by either way of moving it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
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
using zorvik::test_support::event_number;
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

bool is_hover(const std::string& l) { return event_type(l) == "pick_hover"; }

// The hovers among the lines, for a failure's message.
std::string hovers_in(const std::vector<std::string>& seen) {
    std::string out;
    for (const auto& l : seen)
        if (is_hover(l)) out += "\n  " + l;
    return out;
}

// The form titled `title` focused and moved to (x, y), with its widgets once the window manager
// is done with it (empty boxes when it never got the focus).
Form form_at(zorvik::test_support::TestWindow& win, const std::string& title, int x, int y) {
    if (!place_form(win, title).ready) return {};
    (void)zorvik::test_support::on_window_named("^" + title + "$",
                                                "windowmove --sync " + std::to_string(x) + " " + std::to_string(y));
    Form f = zorvik::test_support::settled_form(win);
    f.ready = true;
    return f;
}

// Puts the pointer on the middle of `b` by warping it, as xdotool and keyboard pointer tools
// do: no input device moves, so no motion event is made.
void warp_pointer(const Box& b) {
    run_output("xdotool mousemove " + std::to_string(b.x + b.w / 2) + " " + std::to_string(b.y + b.h / 2));
}

// Ends the free session the pick ran in, then the engine.
void discard_and_stop(Engine& engine) {
    engine.send(R"({"type":"cancel"})");
    EXPECT_FALSE(engine.until_event("discarded", 10s).empty());
    engine.send(R"({"type":"shutdown"})");
    EXPECT_FALSE(engine.until_event("exiting", 5s).empty());
    engine.wait_exit(5s);
}

// Why these tests cannot run here: the display, the sound, the accessibility bus or xdotool
// is missing.
std::optional<std::string> desktop_missing() {
    if (std::getenv("DISPLAY") == nullptr) return "no DISPLAY: the test display is not running";
    if (std::getenv("PULSE_SERVER") == nullptr) return "no PULSE_SERVER: the sound fixture is not running";
    if (auto access = zorvik::platform::open_accessibility(); !access) return access.error().display();
    if (!run_output("command -v xdotool >/dev/null && echo ok")) return "xdotool is not installed";
    return std::nullopt;
}

}  // namespace

TEST(PickEngineX11, HoverEachWidgetClickOneThenEscapeAndTheDesktopIsFreeAgain) {
    if (const auto missing = desktop_missing()) GTEST_SKIP() << *missing;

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

    discard_and_stop(engine);
}

// A form minimised where the pick looks: neither its controls nor the window are under the
// pointer, whether the pick starts there or the pointer gets there through the input devices
// or by a warp, and over the bare desktop nothing is. A form shown elsewhere is still outlined,
// under a warped pointer too, and its button is what the click takes.
TEST(PickEngineX11, OnlyWhatIsShownUnderThePointerIsOutlinedAndTaken) {
    if (const auto missing = desktop_missing()) GTEST_SKIP() << *missing;

    PhraseHome dir("pick-shown-x11", " picked");
    ASSERT_TRUE(dir.made());
    zorvik::test_support::TestWindow gone_win("Zorvik gone", "form");
    const Form gone = form_at(gone_win, "Zorvik gone", 40, 60);
    ASSERT_TRUE(gone.ready && gone.button.w > 0) << "the form to minimise did not get the focus";
    zorvik::test_support::TestWindow shown_win("Zorvik shown", "form");
    const Form shown = form_at(shown_win, "Zorvik shown", 700, 300);
    ASSERT_TRUE(shown.ready && shown.button.w > 0) << "the shown form did not get the focus";
    ASSERT_GT(shown.entry.x, gone.button.x + gone.button.w + 40) << "the forms overlap";
    ASSERT_TRUE(zorvik::test_support::on_window_named("^Zorvik gone$", "windowminimize --sync"));

    // Where the minimised form's widgets were, the window around them, and a place no window has.
    const Box password{gone.entry.x, gone.entry.y + gone.entry.h, gone.entry.w,
                       gone.button.y - gone.entry.y - gone.entry.h};
    const struct {
        const char* what;
        Box at;
    } nothing_shown[] = {
        {"the hidden button", gone.button},
        {"the hidden password entry", password},
        {"the hidden message entry", gone.entry},
        {"the hidden window below its widgets", Box{gone.button.x, gone.button.y + gone.button.h + 20, 10, 10}},
        {"the bare desktop", Box{1230, 30, 10, 10}},
    };
    // No outline while the pointer rests at each place, moved there one way.
    auto nothing_outlined = [&](Engine& engine, const std::function<void(const Box&)>& move, const char* way) {
        for (const auto& place : nothing_shown) {
            move(place.at);
            const std::string hover = engine.until(is_hover, 800ms);
            EXPECT_TRUE(hover.empty()) << place.what << ", pointer moved " << way << ": " << hover;
        }
    };
    // The engine outlines the shown form's widget `b`, named `name`.
    auto outlines = [&](Engine& engine, const Box& b, const std::string& name, std::chrono::milliseconds wait) {
        return !engine
                    .until(
                        [&](const std::string& l) {
                            return is_hover(l) && event_text(l, "name") == name &&
                                   event_number(l, "x") == static_cast<std::uint64_t>(b.x) &&
                                   event_number(l, "y") == static_cast<std::uint64_t>(b.y);
                        },
                        wait)
                    .empty();
    };

    // The pick starts where the minimised form's button was.
    move_pointer(gone.button);
    dir.enter();
    auto started = start_listening_engine(dir);
    Engine& engine = *started;
    engine.send(R"({"type":"start"})");
    ASSERT_FALSE(engine.until_event("free", 10s).empty()) << ::testing::PrintToString(engine.seen);
    engine.send(R"({"type":"free_pick"})");
    const std::string asked = "free: pick an element — click to capture, Esc or right-click to cancel";
    ASSERT_FALSE(engine.until([&](const std::string& l) { return is_log(l, asked); }, 10s).empty())
        << ::testing::PrintToString(engine.seen);
    EXPECT_TRUE(zorvik::test_support::desktop_held());
    const std::string first = engine.until(is_hover, 800ms);
    EXPECT_TRUE(first.empty()) << "the pick started over the minimised form: " << first;

    // Through the input devices, as a mouse moves: the shown form's entry once the pointer loop
    // runs, nothing at the hidden places.
    ASSERT_TRUE(zorvik::test_support::hover_until(shown.entry, [&] {
        return outlines(engine, shown.entry, "Message", 200ms);
    })) << hovers_in(engine.seen);
    nothing_outlined(engine, move_pointer, "through the input devices");

    // Warped: the outline follows onto the shown button, and stays off the hidden places.
    warp_pointer(shown.button);
    EXPECT_TRUE(outlines(engine, shown.button, "Press me", 5s)) << hovers_in(engine.seen);
    nothing_outlined(engine, warp_pointer, "by a warp");
    warp_pointer(shown.entry);
    EXPECT_TRUE(outlines(engine, shown.entry, "Message", 5s)) << hovers_in(engine.seen);

    // A click on the shown button, warped there, takes it.
    warp_pointer(shown.button);
    ASSERT_TRUE(outlines(engine, shown.button, "Press me", 5s)) << hovers_in(engine.seen);
    run_output("xdotool click 1");
    const std::string done = engine.until_event("pick_done", 10s);
    ASSERT_FALSE(done.empty()) << ::testing::PrintToString(engine.seen);
    EXPECT_EQ(event_text(done, "name"), "Press me");
    EXPECT_EQ(event_number(done, "x"), static_cast<std::uint64_t>(shown.button.x));
    EXPECT_EQ(event_number(done, "y"), static_cast<std::uint64_t>(shown.button.y));
    EXPECT_TRUE(another_client_can_grab());

    discard_and_stop(engine);
}
