// zorvik-ui driven as a user would, on the test desktop (Xvfb with openbox): its windows and
// their places, a page that calls commands and receives engine events, --minimised, the single
// instance, a missing engine, and an exit that leaves no engine behind. The main window's picture
// is kept under build/.../artefacts.
#include "support/desktop_fixture.h"

using namespace zorvik::test_desktop;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST_F(Desktop, StartsItsWindowsPagesAndEngineAndLeavesNoEngineBehind) {
    auto ui = start({}, {{"ZORVIK_CORE_PROBE", ""}});
    for (const char* line : {"page: main loaded", "page: hud loaded", "page: menubar loaded"}) wait_log(ui, line);
    // Pages call commands; plug-in commands follow each window's grants.
    wait_log(ui, "page: main version 0.9.0");
    wait_log(ui, "page: hud version refused: plugin:app|version not allowed");
    // Engine events reach the pages, and the self-test drives the engine.
    wait_log(ui, "core probe: PASS core reached ready");
    wait_log(ui, "core probe: PASS ping answered");
    wait_log(ui, "page: hud event pong");
    wait_log(ui, "page: main event pong");

    auto main = wait_window(ui.pid, "main", true);
    ASSERT_TRUE(main);
    EXPECT_EQ(main->title, "Zorvik");
    EXPECT_EQ(main->w, 900);
    EXPECT_EQ(main->h, 640);
    auto hud = find_window(ui.pid, "hud");
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->title, "Zorvik HUD");
    EXPECT_FALSE(hud->viewable);
    EXPECT_EQ(hud->w, 364);
    EXPECT_EQ(hud->h, 132);
    int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
    // Painted off screen at start, then parked where a bottom-centre display sits: 94 pixels
    // above the bottom of the work area (the whole screen under a bare openbox).
    EXPECT_EQ(hud->x, (sw - 364) / 2);
    EXPECT_EQ(hud->y, sh - 132 - 94);
    auto bar = find_window(ui.pid, "menubar");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->title, "Zorvik Bar");
    EXPECT_EQ(bar->w, 18);
    EXPECT_EQ(bar->h, 76);
    EXPECT_FALSE(bar->viewable);
    wait_log(ui, "hud: window 0x");
    wait_log(ui, "menubar: window 0x");

    save_png(main->id, fs::path(ZORVIK_BINARY_DIR) / "artefacts" / "main-window-minimal-page.png");

    auto engines = engine_children(ui.pid);
    ASSERT_EQ(engines.size(), 1u);
    kill(ui.pid, SIGTERM);
    EXPECT_EQ(wait_exit(ui.pid), 0);
    EXPECT_NE(kill(engines[0], 0), 0) << "the engine outlived the application";
}

TEST_F(Desktop, MinimisedStartStaysHiddenAndASecondStartBringsItForward) {
    auto ui = start({"--minimised"});
    wait_log(ui, "page: main loaded");
    auto main = wait_window(ui.pid, "main", false);
    ASSERT_TRUE(main);
    EXPECT_FALSE(main->viewable);

    auto quiet = start({"--minimised"});
    EXPECT_EQ(wait_exit(quiet.pid), 0);
    wait_log(ui, "single-instance: second launch refused, argv=[\"" + ui_program.string() + "\", \"--minimised\"]");
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(find_window(ui.pid, "main")->viewable);

    auto second = start({});
    EXPECT_EQ(wait_exit(second.pid), 0);
    wait_log(ui, "single-instance: second launch refused, argv=[\"" + ui_program.string() + "\"]");
    auto shown = wait_window(ui.pid, "main", true);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->viewable);
    EXPECT_TRUE(engine_children(second.pid).empty());

    // Minimised, it comes back the same way.
    XIconifyWindow(d, shown->id, DefaultScreen(d));
    XFlush(d);
    ASSERT_TRUE(wait_window(ui.pid, "main", false));
    auto third = start({});
    EXPECT_EQ(wait_exit(third.pid), 0);
    auto again = wait_window(ui.pid, "main", true);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->viewable);
    kill(ui.pid, SIGTERM);
    EXPECT_EQ(wait_exit(ui.pid), 0);
}

TEST_F(Desktop, AMissingEngineIsReportedToThePagesAndTheApplicationRuns) {
    // A copy of the program away from the build tree, where no engine lies beside it.
    fs::create_directories(dir / "bin");
    fs::copy_file(ui_program, dir / "bin" / "zorvik-ui");
    auto ui = start({}, {{"ZORVIK_CORE_EXE", (dir / "no-such-engine").string()}}, dir / "bin" / "zorvik-ui");
    wait_log(ui, "core: ");
    wait_log(ui, "page: main engine failed");
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(kill(ui.pid, 0), 0) << "the application ended";
    auto main = wait_window(ui.pid, "main", true);
    ASSERT_TRUE(main);
    // Closing the main window ends the application.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = main->id;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, main->id, False, NoEventMask, &e);
    XFlush(d);
    EXPECT_EQ(wait_exit(ui.pid), 0);
}

TEST_F(Desktop, TheProgramUsersGetShowsItsBundleAndTheHudReportsWhatItShows) {
    auto ui = start({}, {}, real_program);
    // The heads-up display's page reports the state it shows once it is up.
    wait_log(ui, "hud rendered: ");
    auto main = wait_window(ui.pid, "main", true);
    ASSERT_TRUE(main);
    save_png(main->id, fs::path(ZORVIK_BINARY_DIR) / "artefacts" / "main-window.png");
    kill(ui.pid, SIGTERM);
    EXPECT_EQ(wait_exit(ui.pid), 0);
}

TEST_F(Desktop, SelfTestsStartByTheirSwitches) {
    auto ui = start({}, {{"ZORVIK_HUD_HOLD", ""},
                         {"ZORVIK_HUD_PROBE", "1"},
                         {"ZORVIK_CAPTURE_PROBE", "1"},
                         {"ZORVIK_RECPILL_PROBE", "shy"},
                         {"ZORVIK_TOOLBAR_PROBE", "0"}});
    wait_log(ui, "hud held: visible=");
    wait_log(ui, "hud held: asked the page to open the mode row");
    wait_log(ui, "hud held: foreground 0x");
    wait_log(ui, "capture probe: FAIL \u2014 no capture window (see stderr for the reason)");
    wait_log(ui, "recpill probe: FAIL \u2014 no recording bar to look at");
    const std::string log = read_all(ui.log);
    EXPECT_EQ(log.find("hud probe:"), std::string::npos) << "the hold runs instead of the focus test";
    EXPECT_EQ(log.find("toolbar probe:"), std::string::npos) << "a switch set to 0 is off";
    auto hud = find_window(ui.pid, "hud");
    ASSERT_TRUE(hud);
    EXPECT_TRUE(hud->viewable);
    kill(ui.pid, SIGTERM);
    EXPECT_EQ(wait_exit(ui.pid), 0);
}
