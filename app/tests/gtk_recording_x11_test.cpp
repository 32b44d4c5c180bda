// zorvik-ui as users get it, recording the screen on the test desktop: the engine asks for a
// recording (the palette's video mode), a region is dragged on the selector, and killing the
// application outright leaves no ffmpeg behind.
#include "support/desktop_fixture.h"

using namespace zorvik::test_desktop;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Gone, or a zombie left to whoever inherited it.
bool gone(pid_t pid) {
    std::string stat = read_all("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    return close == std::string::npos || stat.size() <= close + 2 || stat[close + 2] == 'Z' || stat[close + 2] == 'X';
}

}  // namespace

TEST_F(Desktop, KillingTheApplicationDuringARecordingLeavesNoFfmpegRunning) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    // The stand-in engine asks for a screen recording, as the palette's video mode does.
    std::ofstream(dir / "engine.txt") << "out {\"type\":\"video_capture\"}\necho\n";
    auto ui = start({"--minimised"},
                    {{"ZORVIK_CORE_EXE", ZORVIK_FAKE_CORE}, {"ZORVIK_FAKE_CORE_SCRIPT", (dir / "engine.txt").string()}},
                    real_program);
    const auto limit = zorvik::test_support::slow(60s);
    auto until = std::chrono::steady_clock::now() + limit;
    std::vector<pid_t> ffmpeg;
    const fs::path recordings = dir / "home" / ".zorvik" / "recordings";
    auto writing = [&] {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(recordings, ec))
            if (e.path().extension() == ".mp4") return true;
        return false;
    };
    // A window shown before its page has loaded (slow on a busy machine) takes no drag: one
    // that still asks a while later is dragged again, as a user would.
    std::optional<std::chrono::steady_clock::time_point> dragged_at;
    const auto drag_due = [&] {
        return !dragged_at || std::chrono::steady_clock::now() - *dragged_at > zorvik::test_support::slow(8s);
    };
    while (std::chrono::steady_clock::now() < until && (ffmpeg.empty() || !writing())) {
        ffmpeg = live_children(ui.pid, "ffmpeg");
        // The region selector asks what to record: drag a box on it once it has painted.
        if (auto sel = find_window(ui.pid, "capture");
            ffmpeg.empty() && drag_due() && sel && sel->viewable && grab_png(sel->id, dir / "selector.png")) {
            if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is needed to select";
            (void)settled_picture(sel->id, 10s);  // drawn and done drawing
            const int x = sel->x + 100, y = sel->y + 100;
            if (std::system(("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                             " mousedown 1 mousemove " + std::to_string(x + 10) + " " + std::to_string(y + 10) +
                             " mousemove " + std::to_string(x + 400) + " " + std::to_string(y + 300) + " mouseup 1")
                                .c_str()) == 0)
                dragged_at = std::chrono::steady_clock::now();
        }
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(ffmpeg.size(), 1u) << "no recording started:\n" << read_all(ui.log);
    ASSERT_TRUE(writing());

    kill(ui.pid, SIGKILL);
    EXPECT_TRUE(wait_exit(ui.pid));
    // ffmpeg's parent-death signal is sent at once; the wait only covers a loaded machine.
    until = std::chrono::steady_clock::now() + zorvik::test_support::slow(10s);
    while (std::chrono::steady_clock::now() < until && !gone(ffmpeg[0])) std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(gone(ffmpeg[0])) << "ffmpeg " << ffmpeg[0] << " outlived the application";
    if (!gone(ffmpeg[0])) kill(ffmpeg[0], SIGKILL);
}
