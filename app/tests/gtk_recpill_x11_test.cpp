// The recording pill during real recordings, on a desktop of its own with two monitors: a region
// chosen on the selector is recorded by ffmpeg and the pill stands beside it; the user drags the
// pill by its face, and the next recording shows it where it was dragged.
#include <fmt/format.h>

#include "windows/recpill.h"
// Last: Xlib's macros (Status, None) would break the headers above.
#include "support/own_desktop.h"

using namespace zorvik::test_desktop;
using zorvik::shell::PillMonitor;
using zorvik::shell::Rect;

namespace {

bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

std::string xdotool(const std::string& args) { return "xdotool " + args + " >/dev/null 2>&1"; }

}  // namespace

TEST_F(OwnDesktop, ThePillStandsBesideTheRecordedRegionAndKeepsTheDraggedPlace) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    declare_monitors(0);
    const fs::path events = dir / "events.jsonl";
    std::ofstream(events).close();
    std::ofstream(dir / "script.txt") << "follow " << events.string() << "\n";
    auto ui = start({"--minimised"},
                    {{"ZORVIK_CORE_EXE", ZORVIK_FAKE_CORE},
                     {"ZORVIK_FAKE_CORE_SCRIPT", (dir / "script.txt").string()},
                     {"ZORVIK_RECORD_MIC", "none"}},
                    real_program);
    const auto limit = zorvik::test_support::slow(60s);
    const auto limit_s = std::chrono::duration_cast<std::chrono::seconds>(limit);
    // The engine asks for a screen recording (the palette's video mode) and the region is dragged
    // on the selector from (x, y) to (x + 300, y + 200) of the left monitor.
    auto record = [&](int x, int y, const Rect& want) -> std::optional<Win> {
        move_pointer(x, y);  // the selector opens on the monitor under the pointer
        std::ofstream(events, std::ios::app) << R"({"type":"video_capture"})"
                                             << "\n"
                                             << std::flush;
        const auto until = std::chrono::steady_clock::now() + limit;
        // A selector shown before its page has loaded (slow on a busy machine) takes no drag: one
        // that still asks a while later is dragged again, as a user would.
        std::optional<std::chrono::steady_clock::time_point> dragged_at;
        while (std::chrono::steady_clock::now() < until) {
            if (auto sel = find_window(ui.pid, "capture");
                (!dragged_at || std::chrono::steady_clock::now() - *dragged_at > zorvik::test_support::slow(8s)) &&
                live_children(ui.pid, "ffmpeg").empty() && sel && sel->viewable &&
                grab_png(sel->id, dir / "selector.png")) {
                (void)settled_picture(sel->id, 10s);  // drawn and done drawing
                if (std::system(xdotool(fmt::format("mousemove {} {} mousedown 1 mousemove {} {} mousemove {} "
                                                    "{} mouseup 1",
                                                    x, y, x + 10, y + 10, x + 300, y + 200))
                                    .c_str()) == 0)
                    dragged_at = std::chrono::steady_clock::now();
            }
            auto pill = find_window(ui.pid, "recpill");
            if (dragged_at && pill && pill->viewable && live_children(ui.pid, "ffmpeg").size() == 1) {
                // The shell places a new pill again while the window manager maps it: wait for
                // where it should stand (bounded), the caller checks it.
                (void)zorvik::test_support::eventually(
                    [&] {
                        auto w = find_window(ui.pid, "recpill");
                        return w && w->viewable && Rect{w->x, w->y, w->w, w->h} == want;
                    },
                    10s, 50ms);
                return find_window(ui.pid, "recpill");
            }
            std::this_thread::sleep_for(50ms);
        }
        ADD_FAILURE() << "no recording with its pill:\n" << read_all(ui.log);
        return std::nullopt;
    };
    auto stop = [&] {
        std::ofstream(events, std::ios::app) << R"({"type":"video_capture"})"
                                             << "\n"
                                             << std::flush;
        EXPECT_TRUE(wait_log(ui, "record finish: took the recording", limit_s));
        EXPECT_TRUE(wait_window(ui.pid, "recpill", false, limit_s).value_or(Win{}).viewable == false);
    };
    const std::vector<PillMonitor> monitors{{Rect{0, 0, 640, 800}, 1, true}, {Rect{640, 0, 640, 800}, 1, false}};

    // Beside the region: the full pill, below it and clear of it.
    const Rect first{100, 100, 300, 200};
    const Rect beside = zorvik::shell::recpill_placement(monitors, first).rect;
    auto pill = record(first.x, first.y, beside);
    ASSERT_TRUE(pill);
    const Rect at{pill->x, pill->y, pill->w, pill->h};
    EXPECT_EQ(at, beside) << read_all(ui.log);

    // Dragged by its face (by its dot, 40 pixels in: the pill stands centred on a stage of 14, as
    // wide as its clock and buttons need) 150 pixels right and 250 down.
    const int gx = at.x + 40, gy = at.y + at.h / 2;
    ASSERT_EQ(std::system(xdotool(fmt::format("mousemove {} {} mousedown 1", gx, gy)).c_str()), 0);
    ASSERT_TRUE(wait_log(ui, "starting a drag", limit_s));
    // The shell follows the pointer from a thread of its own: move only once it does.
    ASSERT_TRUE(wait_log(ui, "recpill drag: following the pointer", limit_s)) << read_all(ui.log);
    for (int step = 1; step <= 10; ++step) {
        EXPECT_EQ(std::system(xdotool(fmt::format("mousemove {} {}", gx + 15 * step, gy + 25 * step)).c_str()), 0);
        std::this_thread::sleep_for(40ms);  // a hand's pace
    }
    const Rect dragged{at.x + 150, at.y + 250, at.w, at.h};
    auto moved = [&] {
        auto w = find_window(ui.pid, "recpill");
        return w ? Rect{w->x, w->y, w->w, w->h} : Rect{};
    };
    // Released once the pill has followed the pointer to its last place; it stays there.
    EXPECT_TRUE(zorvik::test_support::eventually([&] { return moved() == dragged; }, 20s, 50ms)) << read_all(ui.log);
    EXPECT_EQ(std::system(xdotool("mouseup 1").c_str()), 0);
    EXPECT_EQ(moved(), dragged) << read_all(ui.log);
    stop();

    // The next recording, of a region the dragged place does not cover, shows it there.
    const Rect second{40, 40, 300, 200};
    ASSERT_FALSE(overlaps(dragged, second));
    pill = record(second.x, second.y, dragged);
    ASSERT_TRUE(pill);
    EXPECT_EQ((Rect{pill->x, pill->y, pill->w, pill->h}), dragged) << read_all(ui.log);
    stop();

    kill(ui.pid, SIGTERM);
    EXPECT_TRUE(wait_exit(ui.pid).has_value());
}
