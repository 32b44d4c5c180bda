// The shell's windows as a user meets them, on a desktop of its own (Xvfb with openbox, monitors
// declared through RandR): what start-up makes hidden and where it parks the heads-up display;
// and, through the main window's page calling the shell's commands as the pages do, the
// quick-add card at the pointer, the media commands' refusals and the folder they open, the
// notice popup's body, and the recorder's selector closed by a second toggle.
#include <fmt/format.h>

#include "windows/placement.h"
#include "windows/popups.h"
// Last: Xlib's macros (Status, None) would break the headers above.
#include "support/own_desktop.h"

using namespace zorvik::test_desktop;
using zorvik::shell::MonitorArea;
using zorvik::shell::Point;
using zorvik::shell::Rect;

namespace {

class ShellWindows : public OwnDesktop {
protected:
    // zorvik-ui as users get it with a stand-in engine that prints what the test appends to
    // `events`, and the page script of support/shell_calls_drive.js, ready for calls.
    Ui start_with_calls(std::map<std::string, std::string> extra = {}) {
        events = dir / "events.jsonl";
        std::ofstream(events).close();
        std::ofstream(dir / "script.txt") << "follow " << events.string() << "\n";
        extra["ZORVIK_CORE_EXE"] = ZORVIK_FAKE_CORE;
        extra["ZORVIK_FAKE_CORE_SCRIPT"] = (dir / "script.txt").string();
        extra["ZORVIK_PAGE_SCRIPT"] = page_script("shell_calls_drive.js");
        extra["ZORVIK_PAGE_CONSOLE"] = "1";
        auto ui = start({"--minimised"}, extra, ui_program);
        EXPECT_TRUE(wait_log(ui, "calls-script: ready", limit_s()));
        return ui;
    }
    void send(const std::string& line) { std::ofstream(events, std::ios::app) << line << "\n" << std::flush; }

    // The first line holding `needle` that the log gained after `from` bytes, waited for; `from`
    // moves past it.
    std::string next_line(const Ui& ui, std::size_t& from, const std::string& needle) {
        const auto until = std::chrono::steady_clock::now() + zorvik::test_support::slow(40s);
        while (std::chrono::steady_clock::now() < until) {
            const std::string log = read_all(ui.log);
            if (auto at = log.find(needle, from); at != std::string::npos) {
                const auto end = log.find('\n', at);
                from = end == std::string::npos ? log.size() : end;
                return log.substr(at, end - at);
            }
            std::this_thread::sleep_for(50ms);
        }
        ADD_FAILURE() << "no \"" << needle << "\" in the log:\n" << read_all(ui.log).substr(from);
        return {};
    }
    // Calls `cmd` from the page: its answer, "ok <JSON>" or "error <text>".
    std::string call(const Ui& ui, const std::string& cmd, const std::string& args = "{}") {
        std::size_t from = read_all(ui.log).size();
        send(fmt::format(R"({{"type":"test_call","cmd":"{}","args":{}}})", cmd, args));
        const std::string line = next_line(ui, from, "calls-script: " + cmd + " -> ");
        return line.substr(std::min(line.size(), std::string("calls-script: " + cmd + " -> ").size()));
    }
    static std::string path_arg(const fs::path& p) { return fmt::format(R"({{"path":"{}"}})", p.string()); }

    // The window once it is viewable at `want` (the window manager maps it a little late).
    std::optional<Win> shown_at(const Ui& ui, const std::string& label, Rect want) {
        std::optional<Win> w;
        const auto until = std::chrono::steady_clock::now() + zorvik::test_support::slow(30s);
        while (std::chrono::steady_clock::now() < until) {
            w = find_window(ui.pid, label);
            if (w && w->viewable && Rect{w->x, w->y, w->w, w->h} == want) return w;
            std::this_thread::sleep_for(100ms);
        }
        return w;
    }

    static std::chrono::seconds limit_s() {
        return std::chrono::duration_cast<std::chrono::seconds>(zorvik::test_support::slow(60s));
    }

    static Rect rect_of(const Win& w) { return Rect{w.x, w.y, w.w, w.h}; }

    fs::path events;
};

}  // namespace

// Start-up makes the tip, the pill, the toolbar and the capture window, all hidden, and parks the
// hidden heads-up display by the primary monitor's full size: centred, 110 + 132 pixels above
// its bottom edge (800 x 1000 at scale 1: (218, 758)).
TEST_F(ShellWindows, StartUpMakesTheHiddenWindowsAndParksTheHudByThePrimaryMonitorsSize) {
    declare_layout({{0, 0, 800, 1000}, {800, 0, 480, 1000}});
    std::ofstream(dir / "script.txt") << "hang\n";
    auto ui = start({"--minimised"},
                    {{"ZORVIK_CORE_EXE", ZORVIK_FAKE_CORE}, {"ZORVIK_FAKE_CORE_SCRIPT", (dir / "script.txt").string()}},
                    ui_program);
    ASSERT_TRUE(wait_log(ui, "menubar: window 0x", limit_s()));
    std::optional<Win> hud;
    for (auto until = std::chrono::steady_clock::now() + zorvik::test_support::slow(20s);
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(100ms))
        if ((hud = find_window(ui.pid, "hud")) && hud->x == 218 && hud->y == 758) break;
    ASSERT_TRUE(hud);
    EXPECT_EQ((Point{hud->x, hud->y}), (Point{218, 758})) << read_all(ui.log);
    EXPECT_FALSE(hud->viewable);
    for (const char* label : {"tip", "recpill", "toolbar", "capture"}) {
        auto w = wait_window(ui.pid, label, false);
        EXPECT_TRUE(w && !w->viewable) << label << " was not made hidden at start-up:\n" << read_all(ui.log);
    }
    EXPECT_EQ(read_all(ui.log).find("prepare FAILED"), std::string::npos) << read_all(ui.log);
    kill(ui.pid, SIGTERM);
    EXPECT_TRUE(wait_exit(ui.pid).has_value());
}

// The quick-add card opens next to the pointer on the pointer's monitor, and opened again after
// it was closed it moves to the pointer and tells its page to clear its field.
TEST_F(ShellWindows, QuickAddOpensTheCardAtThePointerAndAnnouncesItsReturn) {
    declare_monitors(0);
    auto ui = start_with_calls();
    const MonitorArea left{Rect{0, 0, 640, 800}, Rect{0, 0, 640, 800}, 1};
    const MonitorArea right{Rect{640, 0, 640, 800}, Rect{640, 0, 640, 800}, 1};

    move_pointer(900, 300);
    EXPECT_EQ(call(ui, "dictadd_start"), "ok null");
    auto card = shown_at(ui, "dictadd", zorvik::shell::pointer_popup_rect(Point{900, 300}, right, 320, 104));
    ASSERT_TRUE(card && card->viewable) << read_all(ui.log);
    EXPECT_EQ(rect_of(*card), zorvik::shell::pointer_popup_rect(Point{900, 300}, right, 320, 104));
    EXPECT_EQ(read_all(ui.log).find("calls-script: dictadd shown"), std::string::npos) << "a new card clears itself";

    EXPECT_EQ(call(ui, "dictadd_close"), "ok null");
    ASSERT_TRUE(wait_window(ui.pid, "dictadd", false));
    move_pointer(100, 500);
    std::size_t from = read_all(ui.log).size();
    EXPECT_EQ(call(ui, "dictadd_start"), "ok null");
    card = shown_at(ui, "dictadd", zorvik::shell::pointer_popup_rect(Point{100, 500}, left, 320, 104));
    ASSERT_TRUE(card && card->viewable) << read_all(ui.log);
    EXPECT_EQ(rect_of(*card), zorvik::shell::pointer_popup_rect(Point{100, 500}, left, 320, 104));
    EXPECT_FALSE(next_line(ui, from, "calls-script: dictadd shown").empty());
    kill(ui.pid, SIGTERM);
    EXPECT_TRUE(wait_exit(ui.pid).has_value());
}

// The media commands refuse what is not a recording, a screenshot or a transcript, also the
// recordings folder itself; "Open recordings" makes and opens the recordings folder and no
// captures folder.
TEST_F(ShellWindows, MediaCommandsRefuseOtherFilesAndOpenTheRecordingsFolder) {
    declare_monitors(0);
    const fs::path data = dir / "home" / ".zorvik";
    auto ui = start_with_calls();
    ASSERT_FALSE(fs::exists(data / "recordings"));
    const std::string opened = call(ui, "open_captures_dir");
    EXPECT_TRUE(opened == "ok null" ||
                opened.starts_with(fmt::format("error could not open {}: ", (data / "recordings").string())))
        << opened;
    EXPECT_TRUE(fs::is_directory(data / "recordings"));
    EXPECT_FALSE(fs::exists(data / "captures"));

    const fs::path rec = data / "recordings";
    for (const char* f : {"a.wav", "notes.txt", "a.transcript.jsonl"}) std::ofstream(rec / f) << "x";
    EXPECT_EQ(call(ui, "open_recording", path_arg(rec / "a.wav")),
              fmt::format("error refused: {} is not a recording or a screenshot", (rec / "a.wav").string()));
    EXPECT_EQ(call(ui, "reveal_recording", path_arg(rec)),
              fmt::format("error refused: {} is not a recording or a screenshot", rec.string()));
    EXPECT_EQ(call(ui, "open_transcript", path_arg(rec / "notes.txt")),
              fmt::format("error refused: {} is not a transcript", (rec / "notes.txt").string()));
    // A transcript passes; whether this desktop has a program for it is its own business.
    const std::string transcript = call(ui, "open_transcript", path_arg(rec / "a.transcript.jsonl"));
    EXPECT_TRUE(transcript == "ok null" ||
                transcript.starts_with(
                    fmt::format("error could not open {}: ", fs::canonical(rec / "a.transcript.jsonl").string())))
        << transcript;
    kill(ui.pid, SIGTERM);
    EXPECT_TRUE(wait_exit(ui.pid).has_value());
}

// An automatic step's error with nothing after its prefix makes no notice; one with blanks
// around its text shows the text alone.
TEST_F(ShellWindows, TheNoticeShowsTheTrimmedBodyAndNothingForAnEmptyOne) {
    declare_monitors(0);
    auto ui = start_with_calls();
    std::size_t from = read_all(ui.log).size();
    send(R"({"type":"error","message":"meeting-auto:    "})");
    ASSERT_FALSE(next_line(ui, from, R"(calls-script: engine error "meeting-auto:    ")").empty());
    EXPECT_EQ(call(ui, "notice_current"), "error no notice");
    auto notice = find_window(ui.pid, "notice");
    EXPECT_TRUE(!notice || !notice->viewable);

    send(R"({"type":"error","message":"meeting-auto: \t disk full  "})");
    ASSERT_TRUE(wait_window(ui.pid, "notice", true)) << read_all(ui.log);
    EXPECT_EQ(call(ui, "notice_current"), R"(ok {"title":"A meeting was not fully saved","body":"disk full"})");
    kill(ui.pid, SIGTERM);
    EXPECT_TRUE(wait_exit(ui.pid).has_value());
}

// Two toggles at once (the engine's video mode asked twice): the second cancels the region choice
// and no selector is left open, nor its frozen picture.
TEST_F(ShellWindows, TwoQuickTogglesLeaveNoSelectorOpen) {
    declare_monitors(0);
    auto ui = start_with_calls({{"ZORVIK_RECORD_MIC", "none"}});
    std::size_t from = read_all(ui.log).size();
    send(R"({"type":"video_capture"})"
         "\n"
         R"({"type":"video_capture"})");
    EXPECT_FALSE(
        next_line(ui, from, "record toggle: nothing was running \u2014 cancelling the pending selection").empty());
    EXPECT_FALSE(next_line(ui, from, "calls-script: log record: nothing selected").empty());
    // The first toggle's grab may still be presenting its selector: once it has ended, one way
    // or another, no selector is left.
    EXPECT_TRUE(zorvik::test_support::eventually(
        [&] {
            const std::string log = read_all(ui.log);
            return log.find("record toggle: the selection was cancelled during the grab") != std::string::npos ||
                   log.find("record toggle: the selection was cancelled before its selector showed") !=
                       std::string::npos ||
                   log.find("record toggle: the selector leads the choice") != std::string::npos;
        },
        40s, 100ms))
        << read_all(ui.log);
    EXPECT_TRUE(zorvik::test_support::eventually(
        [&] {
            const auto selector = find_window(ui.pid, "capture");
            return !selector || !selector->viewable;
        },
        10s, 100ms))
        << read_all(ui.log);
    EXPECT_EQ(call(ui, "capture_frame_meta"), "error no frame \u2014 the grab was cancelled");
    EXPECT_TRUE(live_children(ui.pid, "ffmpeg").empty());
    kill(ui.pid, SIGTERM);
    EXPECT_TRUE(wait_exit(ui.pid).has_value());
}
