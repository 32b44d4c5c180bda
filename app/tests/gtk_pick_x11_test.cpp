// The element pick as a user runs it: zorvik-ui with the real engine on a desktop of its own
// with two monitors and a GTK form on the right one. The page starts a free session and the
// pick as the toolbar's element entry does; the overlay covers both monitors, a click on the
// form's button goes through it to the engine, whose answer hides the overlay and files the
// button's picture; Escape cancels the next pick and the form keeps the focus.
#include <fmt/format.h>

#include "shell/window_host.h"
#include "zorvik/test_support/slow.h"
#include "zorvik/test_support/test_window.h"
// Last: Xlib's macros (Status, None) would break the headers above.
#include "support/own_desktop.h"
#include "zorvik/test_support/pick_form.h"

using namespace zorvik::test_desktop;
using zorvik::shell::Rect;
using zorvik::test_support::Box;
using zorvik::test_support::run_output;

namespace {

// The size of a PNG file (0 × 0 when it cannot be read).
std::pair<unsigned, unsigned> png_size(const fs::path& file) {
    png_image pi{};
    pi.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&pi, file.c_str())) return {0, 0};
    std::pair<unsigned, unsigned> out{pi.width, pi.height};
    png_image_free(&pi);
    return out;
}

// A model that hears " picked", made in `dir`; empty when it could not be made.
fs::path phrase_model(const fs::path& dir) {
    const fs::path model = dir / "phrase.bin";
    if (!run_output(
            fmt::format("{}/tools/gen_model --phrase ' picked' {} >/dev/null", ZORVIK_BINARY_DIR, model.string())))
        return {};
    return model;
}

// The form focused, moved onto the right monitor, and its button once the window manager is done
// with it (an empty box when the form never got the focus).
Box form_on_the_right(zorvik::test_support::TestWindow& win, const std::string& title) {
    if (!zorvik::test_support::place_form(win, title).ready) return {};
    (void)zorvik::test_support::on_window_named(title, "windowmove --sync 760 200");
    return zorvik::test_support::settled_form(win).button;
}

}  // namespace

TEST_F(OwnDesktop, APickClickedThroughTheOverlayReachesTheEngineAndEscapeCancelsTheNext) {
    if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "no PULSE_SERVER: the sound fixture is not running";
    if (!run_output("command -v xdotool >/dev/null && echo ok")) GTEST_SKIP() << "xdotool is not installed";
    declare_monitors(0);
    const fs::path model = phrase_model(dir);
    ASSERT_FALSE(model.empty());

    // The form on the right monitor, focused.
    zorvik::test_support::TestWindow win("Zorvik pick", "form");
    const Box button = form_on_the_right(win, "Zorvik pick");
    ASSERT_GT(button.w, 0);
    ASSERT_GE(button.x, kScreenW / 2) << "the button is not on the right monitor";
    const Window focused = wait_active_window();
    ASSERT_NE(focused, 0u);
    move_pointer(100, 100);

    auto ui = start({"--minimised"},
                    {{"ZORVIK_PAGE_SCRIPT", page_script("pick_drive.js")},
                     {"ZORVIK_PAGE_CONSOLE", "1"},
                     {"ZORVIK_MODEL", model.string()},
                     {"ZORVIK_SOUNDS", "off"}},
                    real_program);
    const auto limit = std::chrono::duration_cast<std::chrono::seconds>(zorvik::test_support::slow(90s));
    ASSERT_TRUE(wait_log(ui, "pick-script: picking 1", limit));

    // The overlay over both monitors, the form still focused.
    auto overlay = wait_window(ui.pid, "pick", true, limit);
    ASSERT_TRUE(overlay && overlay->viewable) << read_all(ui.log);
    EXPECT_EQ((Rect{overlay->x, overlay->y, overlay->w, overlay->h}), (Rect{0, 0, kScreenW, kScreenH}));
    EXPECT_EQ(active_window(), focused);

    // The pointer moved onto the button through the input devices, as a mouse moves, and clicked.
    ASSERT_TRUE(zorvik::test_support::hover_until(
        button, [&] { return count_in(ui.log, "pick-script: hover Press me") > 0; }, limit))
        << read_all(ui.log);
    EXPECT_EQ(std::system("xdotool click 1"), 0);
    ASSERT_TRUE(wait_log(ui, "pick-script: done Press me button", limit));
    overlay = wait_window(ui.pid, "pick", false, limit);
    EXPECT_TRUE(overlay && !overlay->viewable) << "the overlay stays after the pick";

    // The button's picture, cut from the right monitor, is filed with the session.
    ASSERT_TRUE(wait_log(ui, "pick-script: ref element", limit));
    const std::string log = read_all(ui.log);
    const auto at = log.find("pick-script: free true ");
    ASSERT_NE(at, std::string::npos) << log;
    const auto line_end = log.find('\n', at);
    const fs::path assets = log.substr(at + 23, line_end - at - 23);
    EXPECT_EQ(png_size(assets / "ref-1.png"), (std::pair<unsigned, unsigned>(button.w, button.h))) << log;

    // The next pick, ended with Escape.
    ASSERT_TRUE(wait_log(ui, "pick-script: picking 2", limit));
    overlay = wait_window(ui.pid, "pick", true, limit);
    ASSERT_TRUE(overlay && overlay->viewable) << read_all(ui.log);
    // Escape until the engine's keyboard loop takes it.
    ASSERT_TRUE(zorvik::test_support::act_until([] { (void)std::system("xdotool key Escape"); },
                                                [&] {
                                                    return zorvik::test_support::eventually(
                                                        [&] { return count_in(ui.log, "pick-script: cancelled") > 0; },
                                                        200ms);
                                                },
                                                limit))
        << read_all(ui.log);
    overlay = wait_window(ui.pid, "pick", false, limit);
    EXPECT_TRUE(overlay && !overlay->viewable) << "the overlay stays after Escape";
    EXPECT_TRUE(wait_log(ui, "pick-script: finished", limit));
    EXPECT_EQ(active_window(), focused);
    EXPECT_EQ(read_all(ui.log).find("pick-script: FAIL"), std::string::npos) << read_all(ui.log);

    kill(ui.pid, SIGTERM);
    EXPECT_TRUE(wait_exit(ui.pid).has_value());
}

// The main window shown, moved over the form and put out of sight again (minimised, which on a
// desktop without a task bar hides it): where it was and nothing else is shown, nothing is
// outlined, however the pointer gets there; the hover over the form's button outlines the
// button, not the main window that was there.
TEST_F(OwnDesktop, TheHoverOutlinesWhatIsShownNotTheHiddenMainWindow) {
    if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "no PULSE_SERVER: the sound fixture is not running";
    if (!run_output("command -v xdotool >/dev/null && echo ok")) GTEST_SKIP() << "xdotool is not installed";
    declare_monitors(0);
    const fs::path model = phrase_model(dir);
    ASSERT_FALSE(model.empty());
    zorvik::test_support::TestWindow win("Zorvik hidden pick", "form");
    const Box button = form_on_the_right(win, "Zorvik hidden pick");
    ASSERT_GT(button.w, 0);
    move_pointer(100, 100);

    auto ui = start({},
                    {{"ZORVIK_PAGE_SCRIPT", page_script("pick_drive.js", {{"@MAIN@", "hidden"}})},
                     {"ZORVIK_PAGE_CONSOLE", "1"},
                     {"ZORVIK_MODEL", model.string()},
                     {"ZORVIK_SOUNDS", "off"}},
                    real_program);
    const auto limit = std::chrono::duration_cast<std::chrono::seconds>(zorvik::test_support::slow(90s));
    auto main = wait_window(ui.pid, "main", true, limit);
    ASSERT_TRUE(main && main->viewable) << read_all(ui.log);
    // Over the form, then out of sight.
    EXPECT_TRUE(run_output(fmt::format("xdotool windowmove --sync {} 700 150 && echo ok", main->id)));
    const int cx = button.x + button.w / 2, cy = button.y + button.h / 2;
    std::optional<Win> over;  // where it stood over the form
    EXPECT_TRUE(zorvik::test_support::eventually(
        [&] {
            over = find_window(ui.pid, "main");
            const auto& w = over;
            return w && w->viewable && w->x <= cx && cx < w->x + w->w && w->y <= cy && cy < w->y + w->h;
        },
        10s, 50ms))
        << "the main window is not over the form's button";
    ASSERT_TRUE(over);
    EXPECT_TRUE(run_output(fmt::format("xdotool windowminimize --sync {} && echo ok", main->id)));
    auto hidden = wait_window(ui.pid, "main", false, limit);
    ASSERT_TRUE(hidden && !hidden->viewable) << "the main window was not hidden\n" << read_all(ui.log);
    ASSERT_TRUE(wait_log(ui, "pick-script: main hidden", limit)) << read_all(ui.log);
    ASSERT_TRUE(wait_log(ui, "pick-script: picking 1", limit));
    auto overlay = wait_window(ui.pid, "pick", true, limit);
    ASSERT_TRUE(overlay && overlay->viewable) << read_all(ui.log);
    // Left of the form and below it, where only the main window was.
    const Box bare{over->x + 10, std::min(over->y + over->h, kScreenH) - 30, 10, 10};
    ASSERT_LT(bare.x + bare.w, button.x - 20);
    ASSERT_GT(bare.y, button.y + button.h + 120);
    ASSERT_GE(bare.y, over->y);
    // The engine's hooks run once it holds the desktop.
    ASSERT_TRUE(zorvik::test_support::desktop_held());
    zorvik::test_support::move_pointer(bare);
    EXPECT_FALSE(zorvik::test_support::eventually([&] { return count_in(ui.log, "pick-script: hover") > 0; }, 1s))
        << "moved through the input devices\n"
        << read_all(ui.log);
    move_pointer(bare.x + 5, bare.y - 40);  // a warp
    EXPECT_FALSE(zorvik::test_support::eventually([&] { return count_in(ui.log, "pick-script: hover") > 0; }, 1s))
        << "warped\n"
        << read_all(ui.log);
    // The engine's pointer loop sees motion only once it runs: moved until it outlines the button.
    EXPECT_TRUE(zorvik::test_support::hover_until(
        button, [&] { return count_in(ui.log, "pick-script: hover Press me") > 0; }, limit))
        << read_all(ui.log);
    EXPECT_EQ(std::system("xdotool key Escape"), 0);
    kill(ui.pid, SIGTERM);
    EXPECT_TRUE(wait_exit(ui.pid).has_value());
}
