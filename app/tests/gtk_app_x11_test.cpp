// zorvik-ui driven as a user would, on the test desktop (Xvfb with openbox): its windows and
// their places, a page that calls commands and receives engine events, --minimised, the single
// instance, a missing engine, and an exit that leaves no engine behind. The main window's picture
// is kept under build/.../artefacts.
#include "support/desktop_fixture.h"

using namespace zorvik::test_desktop;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// One history line, oldest first, one a minute; two of them hold the word "needle".
std::string fmt_entry(int i) {
    std::ostringstream at;
    at << "2026-12-" << (10 + i / 1440) << "T" << std::setw(2) << std::setfill('0') << (i / 60) % 24 << ":"
       << std::setw(2) << std::setfill('0') << i % 60 << ":00Z";
    const std::string text =
        (i == 4990 || i == 4995) ? "find the needle here" : "dictation number " + std::to_string(i);
    return R"({"at":")" + at.str() + R"(","text":")" + text + R"(","route":"rules","app":"code","audio_ms":)" +
           std::to_string(1000 + i % 7 * 300) + R"(,"total_ms":)" + std::to_string(200 + i % 5 * 40) + "}";
}

}  // namespace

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
    EXPECT_EQ(hud->w, 364);
    EXPECT_EQ(hud->h, 132);
    int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
    // Parked by the primary monitor's full size: centred, its own height and 110 pixels above
    // the bottom edge. The move of a hidden window goes through the window manager, which a
    // busy machine may serve late.
    zorvik::test_support::eventually(
        [&] {
            hud = find_window(ui.pid, "hud");
            return hud && hud->x == (sw - 364) / 2 && hud->y == sh - 132 - 110;
        },
        5s, 100ms);
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->x, (sw - 364) / 2) << read_all(ui.log);
    EXPECT_EQ(hud->y, sh - 132 - 110);
    EXPECT_FALSE(hud->viewable);
    // The edge bar, shown as a pill docked to the right edge, vertically centred.
    auto bar = wait_window(ui.pid, "menubar", true);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->title, "Zorvik Bar");
    EXPECT_EQ(bar->w, 18);
    EXPECT_EQ(bar->h, 76);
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
    EXPECT_FALSE(find_window(ui.pid, "main")->viewable);

    auto second = start({});
    EXPECT_EQ(wait_exit(second.pid), 0);
    wait_log(ui, "single-instance: second launch refused, argv=[\"" + ui_program.string() + "\"]");
    // The shell takes the starts in turn: by the second's line the first is done with, and only
    // the second brought the window forward.
    EXPECT_EQ(count_in(ui.log, "settings: foreground was"), 1) << read_all(ui.log);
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
    // Running on: its window still answers the close below with a clean exit.
    auto main = wait_window(ui.pid, "main", true);
    ASSERT_TRUE(main);
    EXPECT_EQ(kill(ui.pid, 0), 0) << "the application ended";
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

TEST_F(Desktop, APageWhoseWebProcessDiesLoadsAgain) {
    auto ui = start({});
    wait_log(ui, "page: main loaded");
    wait_log(ui, "page: main version 0.9.0");
    const auto pages = live_children(ui.pid, "WebKitWebProces");
    ASSERT_FALSE(pages.empty());
    for (pid_t p : pages) kill(p, SIGKILL);
    wait_log(ui, "page main: its web process crashed; loading the page again");
    // Loaded again, and its commands answered as before.
    EXPECT_TRUE(
        zorvik::test_support::eventually([&] { return count_in(ui.log, "page: main version 0.9.0") == 2; }, 40s, 100ms))
        << read_all(ui.log);
    EXPECT_EQ(kill(ui.pid, 0), 0) << "the application ended";
    kill(ui.pid, SIGTERM);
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
    wait_log(ui, "capture probe: window exists, visible=true, size=");
    wait_log(ui, "recpill probe: done");
    const std::string log = read_all(ui.log);
    EXPECT_EQ(log.find("hud probe:"), std::string::npos) << "the hold runs instead of the focus test";
    EXPECT_EQ(log.find("toolbar probe:"), std::string::npos) << "a switch set to 0 is off";
    auto hud = find_window(ui.pid, "hud");
    ASSERT_TRUE(hud);
    EXPECT_TRUE(hud->viewable);
    // The pill's self-test leaves the pill shown.
    EXPECT_TRUE(find_window(ui.pid, "recpill").value_or(Win{}).viewable) << log;
    kill(ui.pid, SIGTERM);
    EXPECT_EQ(wait_exit(ui.pid), 0);
}

// Without a runtime folder the shell's instance socket lives in the temporary folder, where
// anyone may create its folder first: one of another user, with a socket listening in it, is
// refused, hears nothing, and the shell starts on its own.
TEST_F(Desktop, AnInstanceFolderOfAnotherUserIsRefusedAndTheShellStarts) {
    if (::geteuid() != 0) GTEST_SKIP() << "planting another user's folder needs root";
    const fs::path tmp = dir / "tmp";
    const fs::path planted = tmp / ("zorvik-ui-" + std::to_string(::getuid()));
    fs::create_directories(planted);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock = (planted / "sock").string();
    ASSERT_LT(sock.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, sock.c_str(), sock.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    for (const fs::path& p : {planted, fs::path(sock)}) ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
    ::chmod(planted.c_str(), 0777);

    auto ui = start({}, {{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", tmp.string()}});
    wait_log(ui, "single-instance: " + planted.string() + " belongs to another user — starting without it");
    wait_log(ui, "page: main loaded");
    EXPECT_EQ(kill(ui.pid, 0), 0) << "the shell did not start";
    EXPECT_LT(::accept(listener, nullptr, nullptr), 0) << "the planted socket heard the shell";
    EXPECT_EQ(errno, EAGAIN);
    ::close(listener);
    kill(ui.pid, SIGTERM);
    EXPECT_EQ(wait_exit(ui.pid), 0);
}

// The Library tab inside the program users get, against the real engine, with a long history: its
// rows appear, a search narrows them, a note cut in the list is read whole, and clearing empties
// the history file where it is. How fast the rows appear is measured by bench/library_open.sh.
TEST_F(Desktop, TheLibraryListsALongHistorySearchesReadsANoteAndClearsTheHistoryInPlace) {
    const fs::path data = dir / "home" / ".zorvik";
    fs::create_directories(data / "notes");
    {
        std::ofstream h(data / "history.jsonl");
        for (int i = 0; i < 5000; ++i) h << fmt_entry(i) << '\n';
    }
    {
        std::ofstream n(data / "notes" / "2026-12-14T09-00-00.md");
        n << "---\nrecorded: 2026-12-14T09:00:00Z\naudio_seconds: 41\nchunks: 3\n---\n"
          << std::string(5000, 'x') << " END-OF-NOTE\n";
    }
    auto ui = start({}, {{"ZORVIK_LIBRARY_PROBE", "1"}}, real_program);
    ASSERT_TRUE(wait_log(ui, "library probe: first rows painted ", 90s));
    EXPECT_NE(read_all(ui.log).find("(101 rows;"), std::string::npos) << read_all(ui.log);
    wait_log(ui, "library probe: scrolled to ");
    wait_log(ui, "library probe: search \"needle\" narrowed 101 rows to 2");
    wait_log(ui, "library probe: note opened: 5012 characters, ending \" END-OF-NOTE\"");
    wait_log(ui, "library probe: cleared: Cleared 5000 dictations from the history.");
    wait_log(ui, "library probe: done");
    const std::string log = read_all(ui.log);
    EXPECT_EQ(log.find("library probe: FAIL"), std::string::npos) << log;
    EXPECT_TRUE(fs::is_regular_file(data / "history.jsonl"));
    EXPECT_EQ(read_all(data / "history.jsonl"), "");
    EXPECT_FALSE(fs::exists(dir / "data" / "Trash" / "files" / "history.jsonl")) << "the history went to the trash";
    kill(ui.pid, SIGTERM);
    EXPECT_EQ(wait_exit(ui.pid), 0);
}

// The real Settings tab inside the program users get, against the real engine and a stand-in
// sign-in service: what the page changes lands in config.toml and comes back from the engine.
TEST_F(Desktop, SettingsChangedOnThePageReachTheEngineAndTheSettingsFile) {
    using zorvik::test_support::reply;
    zorvik::test_support::StandIn service([](const httplib::Request& req, httplib::Response& res) {
        if (req.path.ends_with("/verify")) return reply(res, 200, R"({"token":"zt_desktop_secret","created":true})");
        if (req.path.ends_with("/start")) return reply(res, 202, R"({"delivered":true,"expires_at":"soon"})");
        reply(res, 200, R"({"outcome":"ready","organizations":[],"invitations":[]})");
    });
    const fs::path data = dir / "home" / ".zorvik";
    fs::create_directories(data);
    std::ofstream(data / "config.toml") << "# my settings\nhotkey = \"Ctrl+Alt+Space\"\n# keep cleanup snappy\n"
                                           "cleanup_timeout_ms = 4000\ncleanup_endpoint = \""
                                        << service.base() << "/v1/cleanup\"\n";
    auto ui = start({}, {{"ZORVIK_PAGE_SCRIPT", page_script("settings_drive.js")}, {"ZORVIK_PAGE_CONSOLE", "1"}},
                    real_program);
    const auto limit = std::chrono::duration_cast<std::chrono::seconds>(zorvik::test_support::slow(60s));
    ASSERT_TRUE(wait_log(ui, "settings-script: page ready", limit));
    ASSERT_TRUE(wait_log(ui, "settings-script: engine timeout 2500", limit));
    ASSERT_TRUE(wait_log(ui, "settings-script: capturing", limit));
    // The chord pressed on the keyboard, as the engine's key hook sees it. Nothing the shell
    // keeps tells when the engine's hook has taken the page's capture request.
    std::this_thread::sleep_for(300ms);
    for (KeySym k : {XK_Control_L, XK_Shift_L, XK_k}) {
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, k), True, CurrentTime);
        XFlush(d);
        std::this_thread::sleep_for(60ms);
    }
    for (KeySym k : {XK_k, XK_Shift_L, XK_Control_L}) {
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, k), False, CurrentTime);
        XFlush(d);
        std::this_thread::sleep_for(60ms);
    }
    ASSERT_TRUE(wait_log(ui, "settings-script: engine hotkey Ctrl+Shift+K", limit));
    ASSERT_TRUE(wait_log(ui, "settings-script: engine button shot-de chain ocr,translate", limit));
    ASSERT_TRUE(wait_log(ui, "settings-script: signed in as ann@example.com, shown: ann@example.com", limit));
    EXPECT_EQ(read_all(ui.log).find("settings-script: FAIL"), std::string::npos) << read_all(ui.log);

    const std::string toml = read_all(data / "config.toml");
    EXPECT_NE(toml.find("cleanup_timeout_ms = 2500"), std::string::npos) << toml;
    EXPECT_NE(toml.find("hotkey = \"Ctrl+Shift+K\""), std::string::npos) << toml;
    EXPECT_NE(toml.find("id = \"shot-de\""), std::string::npos) << toml;
    EXPECT_NE(toml.find("language = \"German\""), std::string::npos) << toml;
    EXPECT_EQ(toml.find("zt_desktop_secret"), std::string::npos) << "the token is not stored in the clear";
    std::vector<std::string> paths;
    for (const auto& r : service.requests()) paths.push_back(r.path);
    EXPECT_NE(std::find(paths.begin(), paths.end(), "/auth/email/start"), paths.end());
    EXPECT_NE(std::find(paths.begin(), paths.end(), "/auth/email/verify"), paths.end());
    save_png(find_window(ui.pid, "main")->id, fs::path(ZORVIK_BINARY_DIR) / "artefacts" / "main-window-settings.png");
}
