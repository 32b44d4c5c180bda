// The overlays on a desktop of their own (Xvfb with openbox, two monitors declared through
// RandR) with a focused GTK text window: the heads-up display and the toolbar never take the
// focus, a click on a toolbar button reaches its page, the toolbar opens on the monitor under
// the pointer, and the display sits where the preferences put it on whichever monitor is the
// primary one.
#include <fmt/format.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "windows/placement.h"
#include "windows/popups.h"
#include "windows/recpill.h"
#include "zorvik/test_support/slow.h"
#include "zorvik/test_support/test_window.h"
// Last: Xlib's macros (Status, None) would break the headers above.
#include "support/own_desktop.h"

using namespace zorvik::test_desktop;
using zorvik::shell::MonitorArea;
using zorvik::shell::Point;
using zorvik::shell::Rect;
using zorvik::test_support::eventually;

namespace {

int count_of(const std::string& text, const std::string& needle) {
    int n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// The rectangles a probe logged for its window ("visible=true rect=(x,y)-(r,b) wxh").
std::vector<Rect> logged_rects(const std::string& log, const std::string& prefix) {
    std::vector<Rect> out;
    std::regex line(prefix + R"(visible=true rect=\((-?\d+),(-?\d+)\)-\((-?\d+),(-?\d+)\) (\d+)x(\d+))");
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        out.push_back(Rect{std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[5]), std::stoi((*it)[6])});
    return out;
}

// The GL driver's files that a process has mapped (the vendor libraries, the DRI driver and
// the software driver's compiler).
std::vector<std::string> gl_driver_files(pid_t pid) {
    std::vector<std::string> out;
    std::istringstream maps(read_all(fmt::format("/proc/{}/maps", pid)));
    for (std::string line; std::getline(maps, line);) {
        const auto slash = line.find('/');
        if (slash == std::string::npos) continue;
        const std::string file = line.substr(slash);
        const bool gl = file.find("_dri.so") != std::string::npos || file.find("libLLVM") != std::string::npos ||
                        file.find("libEGL_mesa") != std::string::npos || file.find("libGLX_mesa") != std::string::npos;
        if (gl && std::find(out.begin(), out.end(), file) == out.end()) out.push_back(file);
    }
    return out;
}

}  // namespace

TEST_F(OwnDesktop, HudAndToolbarNeverTakeTheFocus) {
    // The pointer lies on the monitor that is not the primary one: the toolbar opens there.
    declare_monitors(0);
    zorvik::test_support::TestWindow text("Focused text");
    ASSERT_TRUE(text.wait_ready(20s));
    const Window focused = wait_active_window();
    ASSERT_NE(focused, 0u);
    move_pointer(960, 400);

    auto ui = start({"--minimised"}, {{"ZORVIK_HUD_PROBE", "1"}, {"ZORVIK_TOOLBAR_PROBE", "1"}}, real_program);
    ASSERT_TRUE(wait_log(ui, "toolbar probe: done", 90s));
    ASSERT_TRUE(wait_log(ui, "hud probe: done", 90s));
    const std::string log = read_all(ui.log);
    EXPECT_EQ(count_of(log, "PASS - focus unchanged"), 3) << log;
    EXPECT_EQ(count_of(log, "FAIL - focus moved"), 0) << log;
    EXPECT_EQ(count_of(log, "NO WINDOW"), 0) << log;
    const MonitorArea right{Rect{640, 0, 640, 800}, Rect{640, 0, 640, 800}, 1};
    const auto toolbar = logged_rects(log, R"(toolbar probe: #\d )");
    ASSERT_EQ(toolbar.size(), 3u) << log;
    for (const auto& r : toolbar) EXPECT_EQ(r, zorvik::shell::toolbar_rect(Point{960, 400}, right)) << log;
    EXPECT_EQ(active_window(), focused);
}

TEST_F(OwnDesktop, TheHudSitsWhereThePreferencesPutItOnWhicheverMonitorIsPrimary) {
    struct Case {
        int primary;
        const char* position;
    };
    for (const Case c : {Case{0, "bottom-center"}, Case{1, "bottom-center"}, Case{1, "top-center"}}) {
        SCOPED_TRACE(std::to_string(c.primary) + " " + c.position);
        declare_monitors(c.primary);
        const auto prefs = dir / "data" / "Zorvik" / "ui-prefs.json";
        fs::create_directories(prefs.parent_path());
        std::ofstream(prefs) << R"({"hud_position":")" << c.position << R"("})";
        auto ui = start({"--minimised"}, {{"ZORVIK_HUD_PROBE", "1"}}, real_program);
        ASSERT_TRUE(wait_log(ui, "hud probe: done", 90s));
        const std::string log = read_all(ui.log);
        EXPECT_NE(log.find(fmt::format("hud probe: primary monitor ({},0) 640x800", c.primary * 640)),
                  std::string::npos)
            << log;
        const auto rects = logged_rects(log, R"(  hud window: )");
        ASSERT_EQ(rects.size(), 3u) << log;
        const Rect work{c.primary * 640, 0, 640, 800};
        for (const auto& r : rects) {
            auto at = zorvik::shell::hud_place(c.position, work, r.w, r.h);
            ASSERT_TRUE(at);
            EXPECT_EQ((Point{r.x, r.y}), *at) << log;
        }
        kill(ui.pid, SIGTERM);
        EXPECT_TRUE(wait_exit(ui.pid).has_value());
    }
}

TEST_F(OwnDesktop, AClickOnAToolbarButtonReachesItsPageAndTheFocusStays) {
    declare_monitors(1);
    zorvik::test_support::TestWindow text("Focused text");
    ASSERT_TRUE(text.wait_ready(20s));
    Window focused = 0;
    for (int i = 0; i < 100 && (focused = active_window()) == 0; ++i) std::this_thread::sleep_for(100ms);
    ASSERT_NE(focused, 0u);
    move_pointer(960, 400);
    // The toolbar is built at start, and the probe's three showings wait for its page to mount:
    // a toolbar shown before that has nothing to click yet.
    auto ui = start({"--minimised"}, {{"ZORVIK_TOOLBAR_PROBE", "1"}}, real_program);
    ASSERT_TRUE(wait_log(ui, "toolbar page mounted", 90s));
    // The click goes while a showing is open and its close button is drawn: the pointer, where
    // the toolbar opened, lies on it (the fan's centre, 26 pixels above the bottom edge). Each
    // showing lasts 1.6 s; a click that a busy machine delays past its end lands on the window
    // beneath, and the next showing is clicked instead.
    auto showing = [&]() -> int {
        const std::string log = read_all(ui.log);
        const auto shown = log.rfind("toolbar probe: show #"), closed = log.rfind("toolbar probe: #");
        if (shown == std::string::npos || (closed != std::string::npos && closed > shown)) return 0;
        auto w = find_window(ui.pid, "toolbar");
        if (!w || !w->viewable || !shape_holds(*w, 960, 400)) return 0;
        return std::atoi(log.c_str() + shown + std::strlen("toolbar probe: show #"));
    };
    auto logged = [&](const std::string& line) { return read_all(ui.log).find(line) != std::string::npos; };
    const std::string dismissed = "toolbar dismiss: close button", done = "toolbar probe: done";
    for (int clicked = 0, number = 0; !logged(dismissed) && !logged(done); clicked = number) {
        eventually([&] { return (number = showing()) > clicked || logged(done); }, std::chrono::milliseconds(30s));
        if (number <= clicked) break;
        EXPECT_EQ(std::system("xdotool click 1"), 0);
        const auto over = fmt::format("toolbar probe: #{} ", number);
        eventually([&] { return logged(dismissed) || logged(over); }, std::chrono::milliseconds(30s));
    }
    EXPECT_TRUE(eventually([&] { return logged(dismissed); }, std::chrono::milliseconds(5s)))
        << "no click on a showing of the toolbar reached its close button:\n"
        << read_all(ui.log);
    EXPECT_EQ(active_window(), focused);
    // The pages are painted in software: the shell keeps the GL driver out of its own process
    // (some 50 MB resident with a software driver), while its page process, which needs a GL
    // display to start, still has one.
    EXPECT_EQ(gl_driver_files(ui.pid), std::vector<std::string>{});
    // Nor is GTK's switch left for the programs the shell starts.
    for (pid_t page : live_children(ui.pid, "WebKitWebProces")) {
        EXPECT_NE(gl_driver_files(page), std::vector<std::string>{});
        std::string env = "\n" + read_all(fmt::format("/proc/{}/environ", page));
        std::replace(env.begin(), env.end(), '\0', '\n');
        EXPECT_EQ(env.find("\nGDK_GL="), std::string::npos) << env;
        EXPECT_NE(env.find("\nDISPLAY="), std::string::npos) << "the environment was read";
    }
}

namespace {
// The two monitors of declare_monitors at scale 1.
const MonitorArea kLeft{Rect{0, 0, 640, 800}, Rect{0, 0, 640, 800}, 1};
const MonitorArea kRight{Rect{640, 0, 640, 800}, Rect{640, 0, 640, 800}, 1};
}  // namespace

// The engine's usage, error and translation events through a stand-in engine the test feeds:
// each popup opens where its rule puts it on the monitor under the pointer, goes with Escape,
// and the focused text window keeps the focus throughout.
TEST_F(OwnDesktop, PointerPopupsOpenByThePointerOnItsMonitorAndNeverTakeTheFocus) {
    declare_monitors(0);
    zorvik::test_support::TestWindow text("Focused text");
    ASSERT_TRUE(text.wait_ready(20s));
    const Window focused = wait_active_window();
    ASSERT_NE(focused, 0u);

    const fs::path events = dir / "events.jsonl";
    std::ofstream(events).close();
    std::ofstream(dir / "script.txt") << "follow " << events.string() << "\n";
    // The display hidden: the usage popup opens by the pointer as the other two do.
    fs::create_directories(dir / "data" / "Zorvik");
    std::ofstream(dir / "data" / "Zorvik" / "ui-prefs.json")
        << R"({"hud_position":"hidden","menubar_position":"right","theme":"dark","active_team":null})";
    auto ui = start({"--minimised"},
                    {{"ZORVIK_CORE_EXE", ZORVIK_FAKE_CORE}, {"ZORVIK_FAKE_CORE_SCRIPT", (dir / "script.txt").string()}},
                    real_program);
    const auto limit = std::chrono::duration_cast<std::chrono::seconds>(zorvik::test_support::slow(40s));
    auto send = [&](const std::string& line) { std::ofstream(events, std::ios::app) << line + "\n" << std::flush; };
    // The popup's window once it is viewable at `want` (the window manager maps it a little late).
    auto shown_at = [&](const std::string& label, Rect want) -> std::optional<Win> {
        std::optional<Win> w;
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            w = find_window(ui.pid, label);
            if (w && w->viewable && Rect{w->x, w->y, w->w, w->h} == want) return w;
            std::this_thread::sleep_for(100ms);
        }
        return w;
    };
    auto gone = [&](const std::string& label) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            auto w = find_window(ui.pid, label);
            if (!w || !w->viewable) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    };
    // A tap, far shorter than the watcher's poll: the press itself is what counts.
    auto press_escape = [&] {
        const KeyCode esc = XKeysymToKeycode(d, XK_Escape);
        XTestFakeKeyEvent(d, esc, True, CurrentTime);
        XTestFakeKeyEvent(d, esc, False, CurrentTime);
        XFlush(d);
    };

    const std::string translation =
        R"({"type":"translation","original":"Guten Morgen","text":"Good morning","language":"English"})";
    const std::string usage =
        R"({"type":"usage","email":null,"status":"loading","meters":[],"credits":null,"fetched_at":null,"stale":false,"error":null})";
    const std::string notice = R"({"type":"error","message":"notes-auto: the notes model could not be reached"})";
    const std::string notice2 = R"({"type":"error","message":"meeting-auto: the audio folder is full"})";
    struct Case {
        const char* what;
        Point pointer;
        const std::string& event;
        const char* label;
        Rect want;
    } cases[] = {
        {"translation on the left monitor",
         {100, 100},
         translation,
         "translate",
         zorvik::shell::pointer_popup_rect({100, 100}, kLeft, 380, 180)},
        {"translation at the left monitor's right edge stays on it",
         {630, 790},
         translation,
         "translate",
         Rect{640 - 380, 800 - 180, 380, 180}},
        {"translation at the right monitor's left edge", {645, 10}, translation, "translate", Rect{661, 26, 380, 180}},
        {"translation in the right monitor's corner",
         {1275, 795},
         translation,
         "translate",
         Rect{1280 - 380, 800 - 180, 380, 180}},
        {"usage on the right monitor",
         {700, 300},
         usage,
         "usage",
         zorvik::shell::pointer_popup_rect({700, 300}, kRight, 300, 75)},
        {"usage at the left monitor's bottom edge", {320, 799}, usage, "usage", Rect{336, 800 - 75, 300, 75}},
        {"a notice in the right monitor's corner", {900, 400}, notice, "notice", zorvik::shell::notice_rect(kRight)},
        {"a notice in the left monitor's corner", {10, 10}, notice2, "notice", zorvik::shell::notice_rect(kLeft)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        move_pointer(c.pointer.x, c.pointer.y);
        ASSERT_TRUE(pointer_at(c.pointer.x, c.pointer.y));
        send(c.event);
        auto w = shown_at(c.label, c.want);
        ASSERT_TRUE(w) << read_all(ui.log);
        EXPECT_EQ((Rect{w->x, w->y, w->w, w->h}), c.want) << read_all(ui.log);
        EXPECT_EQ(active_window(), focused);
        // The page as the shell shows it, kept for a look (once it has drawn).
        save_png(w->id, fs::path(ZORVIK_BINARY_DIR) / "artefacts" / (std::string("popup-") + c.label + ".png"));
        press_escape();
        EXPECT_TRUE(gone(c.label)) << read_all(ui.log);
        EXPECT_EQ(active_window(), focused);
    }
    // Left alone with the pointer away, a translation goes by itself after its away grace.
    move_pointer(100, 100);
    send(translation);
    ASSERT_TRUE(shown_at("translate", zorvik::shell::pointer_popup_rect({100, 100}, kLeft, 380, 180)));
    move_pointer(1200, 700);
    std::this_thread::sleep_for(5s);
    auto still = find_window(ui.pid, "translate");
    EXPECT_TRUE(still && still->viewable) << "gone well before its away grace ran out";
    EXPECT_TRUE(gone("translate"));
    EXPECT_EQ(active_window(), focused);
}

// The pick overlay's own dry run: three hovers outline synthetic elements over a click-through
// window that covers both monitors, the focused window keeps the focus, and the end hides it.
TEST_F(OwnDesktop, ThePickOverlayCoversBothMonitorsWithoutTakingTheFocus) {
    declare_monitors(1);
    zorvik::test_support::TestWindow text("Focused text");
    ASSERT_TRUE(text.wait_ready(20s));
    const Window focused = wait_active_window();
    ASSERT_NE(focused, 0u);
    auto ui = start_pick_dry_run();
    const auto limit = std::chrono::duration_cast<std::chrono::seconds>(zorvik::test_support::slow(60s));
    ASSERT_TRUE(wait_log(ui, "pick probe: holding the overlay for 3s", limit));
    auto pick = find_window(ui.pid, "pick");
    ASSERT_TRUE(pick);
    EXPECT_TRUE(pick->viewable);
    EXPECT_EQ((Rect{pick->x, pick->y, pick->w, pick->h}), (Rect{0, 0, kScreenW, kScreenH})) << read_all(ui.log);
    EXPECT_EQ(active_window(), focused);
    const std::string log = read_all(ui.log);
    EXPECT_NE(log.find("pick probe: PASS WS_EX_TRANSPARENT"), std::string::npos) << log;
    EXPECT_NE(log.find("pick probe: PASS WS_EX_NOACTIVATE"), std::string::npos) << log;
    ASSERT_TRUE(wait_log(ui, "pick probe: dry run done", limit));
    // Each step's line carries the place and scale, the geometry and the style it left.
    const std::string done = read_all(ui.log);
    for (
        const char* line :
        {R"(pick probe: placed asked 0,0 1280x800 -?\d+,-?\d+ \d+x\d+ scale 1\n)",
         R"(pick probe: shown \(hover\) hwnd 0x[0-9a-f]+ visible=(true|false) rect=\(-?\d+,-?\d+\)-\(-?\d+,-?\d+\) \d+x\d+ )"
         R"(ex-style 0x[0-9a-f]+ set=\[[A-Z,]*TRANSPARENT[A-Z,]*\] absent=\[[A-Z,]*\]\n)",
         R"(pick probe: hidden hwnd 0x[0-9a-f]+ visible=(true|false) rect=)"})
        EXPECT_TRUE(std::regex_search(done, std::regex(line))) << line << "\n" << done;
    EXPECT_TRUE(eventually(
        [&] {
            pick = find_window(ui.pid, "pick");
            return !pick || !pick->viewable;
        },
        10s));
    EXPECT_EQ(active_window(), focused);
    // The page reports what it drew, on its own time: hovers that come faster than its frames are
    // drawn as the latest one alone.
    const std::regex drew(
        R"(pick probe: page "drew box (200,200 96x28|640,380 320x160|40,0 220x24) css \(dpr 1\) label )");
    EXPECT_TRUE(eventually([&] { return std::regex_search(read_all(ui.log), drew); }, 60s)) << read_all(ui.log);
}

// The recording pill's self-test, normal and shy: the pill stands beside the 200 by 200 square
// at the origin, which lies on the monitor declared without an output of its own (the pill finds
// it in the RandR list, as every overlay does), or small in the primary monitor's corner when no
// region is named; its clock advances, it is left shown, and the focused window keeps the focus.
TEST_F(OwnDesktop, TheRecordingPillProbeFindsThePillAndItsClockAdvances) {
    declare_monitors(1);
    zorvik::test_support::TestWindow text("Focused text");
    ASSERT_TRUE(text.wait_ready(20s));
    const Window focused = wait_active_window();
    ASSERT_NE(focused, 0u);
    std::ofstream(dir / "script.txt") << "hang\n";
    const std::vector<zorvik::shell::PillMonitor> monitors{{Rect{0, 0, 640, 800}, 1, false},
                                                           {Rect{640, 0, 640, 800}, 1, true}};
    for (const std::string mode : {"1", "shy"}) {
        SCOPED_TRACE(mode);
        auto ui = start({"--minimised"},
                        {{"ZORVIK_CORE_EXE", ZORVIK_FAKE_CORE},
                         {"ZORVIK_FAKE_CORE_SCRIPT", (dir / "script.txt").string()},
                         {"ZORVIK_RECPILL_PROBE", mode}},
                        real_program);
        const auto limit = std::chrono::duration_cast<std::chrono::seconds>(zorvik::test_support::slow(60s));
        ASSERT_TRUE(wait_log(ui, "recpill probe: done", limit));
        const std::string log = read_all(ui.log);
        const bool shy = mode == "shy";
        const auto region = shy ? std::nullopt : std::optional<Rect>(Rect{0, 0, 200, 200});
        const auto want = zorvik::shell::recpill_placement(monitors, region);
        EXPECT_EQ(want.shy(), shy);
        const auto rects = logged_rects(log, R"(recpill probe: hwnd 0x[0-9A-F]+ )");
        ASSERT_EQ(rects.size(), 1u) << log;
        EXPECT_EQ(rects[0], want.rect) << log;
        EXPECT_NE(log.find(shy ? "shy=true" : "shy=false"), std::string::npos) << log;
        EXPECT_NE(log.find("PASS - advancing"), std::string::npos) << log;
        auto pill = find_window(ui.pid, "recpill");
        ASSERT_TRUE(pill);
        EXPECT_TRUE(pill->viewable);
        EXPECT_EQ((Rect{pill->x, pill->y, pill->w, pill->h}), want.rect);
        EXPECT_EQ(active_window(), focused);
        kill(ui.pid, SIGTERM);
        EXPECT_TRUE(wait_exit(ui.pid).has_value());
    }
}

// The edge bar docks as a pill on the preferred edge of the primary monitor, opens into a column
// of discs while the pointer is over it and docks back as a pill once it has left; "hidden"
// keeps it out of sight. The focused window keeps the focus throughout.
TEST_F(OwnDesktop, TheEdgeBarDocksOnItsEdgeOpensUnderThePointerAndHidesWhenAsked) {
    declare_monitors(1);  // the primary monitor is the right one, x 640 to 1280
    zorvik::test_support::TestWindow text("Focused text");
    ASSERT_TRUE(text.wait_ready(20s));
    const Window focused = wait_active_window();
    ASSERT_NE(focused, 0u);
    const auto limit = std::chrono::duration_cast<std::chrono::seconds>(zorvik::test_support::slow(30s));
    auto bar_at = [&](pid_t pid, auto fits) -> std::optional<Win> {
        std::optional<Win> w;
        for (const auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;
             std::this_thread::sleep_for(100ms))
            if ((w = find_window(pid, "menubar")) && fits(*w)) return w;
        return std::nullopt;
    };
    struct Case {
        const char* position;
        int edge_x;  // the pill's x; the column's right edge is at edge_x + 18 docked right
    };
    for (const Case c : {Case{"right", 1280 - 18}, Case{"left", 640}, Case{"hidden", 0}}) {
        SCOPED_TRACE(c.position);
        move_pointer(100, 100);
        fs::create_directories(dir / "data" / "Zorvik");
        std::ofstream(dir / "data" / "Zorvik" / "ui-prefs.json") << R"({"menubar_position":")" << c.position << "\"}";
        auto ui = start({"--minimised"}, {}, real_program);
        ASSERT_TRUE(wait_log(ui, "menubar +800ms", limit)) << read_all(ui.log);
        if (std::string_view(c.position) == "hidden") {
            auto w = find_window(ui.pid, "menubar");
            EXPECT_TRUE(w && !w->viewable) << read_all(ui.log);
        } else {
            const Rect pill{c.edge_x, (800 - 76) / 2, 18, 76};
            auto w = bar_at(ui.pid, [&](const Win& w) { return w.viewable && Rect{w.x, w.y, w.w, w.h} == pill; });
            ASSERT_TRUE(w) << read_all(ui.log);
            // Over the pill: the page opens its column (a page that was not listening yet is
            // given the pointer again).
            const bool left = std::string_view(c.position) == "left";
            auto column = [&](const Win& w) {
                const int n = (w.h - 28 + 10) / 54;
                return w.viewable && w.w == 244 && n >= 1 && n <= 9 && w.h == (n - 1) * 10 + n * 44 + 28 &&
                       w.x == (left ? 640 : 1280 - 244) && w.y == (800 - w.h) / 2;
            };
            std::optional<Win> open;
            for (int i = 0; i < 3 && !open; ++i) {
                move_pointer(c.edge_x + 9, 400);
                open = bar_at(ui.pid, column);
                if (!open) move_pointer(100, 100), std::this_thread::sleep_for(500ms);
            }
            ASSERT_TRUE(open) << read_all(ui.log);
            save_png(open->id, fs::path(ZORVIK_BINARY_DIR) / "artefacts" /
                                   ("edgebar-column-" + std::string(c.position) + ".png"));
            EXPECT_EQ(active_window(), focused);
            move_pointer(left ? 1200 : 700, 100);
            auto back = bar_at(ui.pid, [&](const Win& w) { return w.viewable && Rect{w.x, w.y, w.w, w.h} == pill; });
            auto last = find_window(ui.pid, "menubar").value_or(Win{});
            EXPECT_TRUE(back) << "the bar is at " << last.x << "," << last.y << " " << last.w << "x" << last.h << "\n"
                              << read_all(ui.log);
        }
        EXPECT_EQ(active_window(), focused);
        kill(ui.pid, SIGTERM);
        EXPECT_TRUE(wait_exit(ui.pid).has_value());
    }
}

// Click-through overlays (the pick overlay over both monitors, the tip above the pointer) have
// an empty input shape: a click on them lands on the window beneath, here a button.
TEST_F(OwnDesktop, AClickOnAClickThroughOverlayLandsOnTheWindowBeneath) {
    declare_monitors(1);
    zorvik::test_support::TestWindow form("Form beneath", "form");
    const std::string place = form.wait_line("button:", 30s);
    ASSERT_FALSE(place.empty());
    int bx = 0, by = 0, bw = 0, bh = 0;
    ASSERT_EQ(std::sscanf(place.c_str(), "%d %d %d %d", &bx, &by, &bw, &bh), 4) << place;
    const Point button{bx + bw / 2, by + bh / 2};
    const auto limit = std::chrono::duration_cast<std::chrono::seconds>(zorvik::test_support::slow(60s));
    // Pointer moved and button pressed and released in one go, before the shell can move anything.
    auto click_at = [&](Point p) {
        XTestFakeMotionEvent(d, -1, p.x, p.y, CurrentTime);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XFlush(d);
    };
    auto covers = [](const Win& w, Point p) { return w.viewable && Rect{w.x, w.y, w.w, w.h}.contains(p); };
    auto clicked = [&] {
        const auto until = std::chrono::steady_clock::now() + zorvik::test_support::slow(10s);
        while (std::chrono::steady_clock::now() < until)
            if (form.next_line(std::chrono::duration_cast<std::chrono::milliseconds>(
                    until - std::chrono::steady_clock::now())) == "clicked")
                return true;
        return false;
    };

    click_at(button);
    ASSERT_TRUE(clicked()) << "the button takes no click even with nothing above it";
    {
        SCOPED_TRACE("pick");
        auto ui = start_pick_dry_run();
        ASSERT_TRUE(wait_log(ui, "pick probe: holding the overlay for 3s", limit)) << read_all(ui.log);
        auto pick = find_window(ui.pid, "pick");
        ASSERT_TRUE(pick && covers(*pick, button));
        click_at(button);
        EXPECT_TRUE(clicked()) << "the click never reached the button";
        kill(ui.pid, SIGTERM);
        EXPECT_TRUE(wait_exit(ui.pid).has_value());
    }
    {
        SCOPED_TRACE("tip");
        const fs::path events = dir / "events.jsonl";
        std::ofstream(events).close();
        std::ofstream(dir / "script.txt") << "follow " << events.string() << "\n";
        auto ui =
            start({"--minimised"},
                  {{"ZORVIK_CORE_EXE", ZORVIK_FAKE_CORE}, {"ZORVIK_FAKE_CORE_SCRIPT", (dir / "script.txt").string()}},
                  real_program);
        ASSERT_TRUE(wait_log(ui, "hud guard: hud +400ms", limit)) << read_all(ui.log);
        // The tip sits 22 pixels above the pointer, 40 high: this pointer puts its middle on the button.
        const Point pointer{button.x, button.y + 42};
        move_pointer(pointer.x, pointer.y);
        std::ofstream(events, std::ios::app) << R"({"type":"tip","message":"Transcribing"})"
                                             << "\n"
                                             << std::flush;
        std::optional<Win> tip;
        for (const auto until = std::chrono::steady_clock::now() + limit;
             std::chrono::steady_clock::now() < until && !(tip && covers(*tip, button));
             std::this_thread::sleep_for(100ms))
            tip = find_window(ui.pid, "tip");
        ASSERT_TRUE(tip && covers(*tip, button)) << read_all(ui.log);
        click_at(button);
        EXPECT_TRUE(clicked()) << "the click never reached the button";
        kill(ui.pid, SIGTERM);
        EXPECT_TRUE(wait_exit(ui.pid).has_value());
    }
}
