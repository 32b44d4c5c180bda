// Overlay placement, the tray's state and menu, the recorder status helpers and the window
// preference files; no display needed.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "fake_tray_view.h"
#include "surface/surface.h"
#include "windows/menubar.h"
#include "windows/placement.h"
#include "windows/recorder_status.h"
#include "windows/scratchpad_size.h"
#include "windows/tray.h"
#include "zorvik/common/fs.h"
#include "zorvik/test_support/env.h"

using namespace zorvik;
using namespace zorvik::shell;
using namespace std::chrono_literals;

TEST(HudPlacement, EachPositionSitsItsMarginFromTheWorkAreaEdge) {
    const Rect work{0, 0, 1920, 1040};
    struct Case {
        const char* pos;
        std::int32_t w, h;
        Point at;
    } cases[] = {
        {"bottom-center", 364, 132, {778, 1040 - 132 - 94}},
        {"bottom-left", 364, 132, {94, 814}},
        {"bottom-right", 364, 132, {1920 - 364 - 94, 814}},
        {"top-center", 364, 132, {778, 94}},
        {"bottom-center", 546, 198, {687, 1040 - 198 - 141}},  // 150 %: margin 141
        {"top-center", 728, 264, {596, 188}},                  // 200 %: margin 188
        {"top-center", 100, 40, {910, 47}},                    // below 66 high the margin stays 47
    };
    for (const auto& c : cases) EXPECT_EQ(hud_place(c.pos, work, c.w, c.h), c.at) << c.pos << " h=" << c.h;
    EXPECT_EQ(hud_place("hidden", work, 364, 132), std::nullopt);
    EXPECT_EQ(hud_margin(0), 94);
    // A second monitor's work area to the right of the first: the same rule from its own origin.
    EXPECT_EQ(hud_place("bottom-right", Rect{1920, 24, 1280, 776}, 364, 132), (Point{1920 + 1280 - 364 - 94, 574}));
}

TEST(PointerPlacement, ToolbarAndTipStayOnThePointersMonitor) {
    const MonitorArea m{Rect{1000, 0, 800, 600}, Rect{1000, 0, 800, 560}, 1};
    struct Case {
        const char* what;
        Point pointer;
        Rect toolbar, tip;
    } cases[] = {
        {"middle", {1400, 300}, {1230, 156, 340, 170}, {1260, 238, 280, 40}},
        {"bottom edge", {1400, 595}, {1230, 430, 340, 170}, {1260, 533, 280, 40}},
        {"top edge", {1400, 0}, {1230, 0, 340, 170}, {1260, 22, 280, 40}},
        {"left edge", {1001, 300}, {1000, 156, 340, 170}, {1000, 238, 280, 40}},
        {"right edge", {1799, 300}, {1460, 156, 340, 170}, {1520, 238, 280, 40}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toolbar_rect(c.pointer, m), c.toolbar) << c.what;
        EXPECT_EQ(tip_rect(c.pointer, m), c.tip) << c.what;
    }
    // Scaled 1.5: sizes truncate, and a monitor smaller than the toolbar keeps its left and top.
    const MonitorArea small{Rect{0, 0, 300, 100}, Rect{0, 0, 300, 100}, 1.5};
    EXPECT_EQ(toolbar_rect({150, 50}, small), (Rect{0, 0, 510, 255}));
    EXPECT_EQ(tip_rect({150, 90}, small), (Rect{0, 90 + 33, 420, 60}));  // no room above: below it
}

TEST(EdgeBar, EachShapeDocksOnItsEdgeVerticallyCentredOnTheWorkArea) {
    const MonitorArea plain{Rect{0, 0, 1280, 800}, Rect{0, 30, 1280, 740}, 1};
    const MonitorArea scaled{Rect{1280, 0, 1920, 1080}, Rect{1280, 0, 1920, 1040}, 1.5};
    struct Case {
        MenubarShape shape;
        DockSide side;
        MonitorArea m;
        Rect want;
    } cases[] = {
        {MenubarPill{}, DockSide::Right, plain, Rect{1262, 30 + (740 - 76) / 2, 18, 76}},
        {MenubarPill{}, DockSide::Left, plain, Rect{0, 30 + (740 - 76) / 2, 18, 76}},
        // 150 %: 27 x 114, the right edge on the work area's right edge.
        {MenubarPill{}, DockSide::Right, scaled, Rect{3200 - 27, (1040 - 114) / 2, 27, 114}},
        {MenubarColumn{1}, DockSide::Left, plain, Rect{0, 30 + (740 - 72) / 2, 244, 72}},
        {MenubarColumn{9}, DockSide::Right, plain, Rect{1280 - 244, 30 + (740 - 504) / 2, 244, 504}},
        // No discs sizes as one; more than nine as nine.
        {MenubarColumn{0}, DockSide::Right, plain, Rect{1280 - 244, 30 + (740 - 72) / 2, 244, 72}},
        {MenubarColumn{40}, DockSide::Right, plain, Rect{1280 - 244, 30 + (740 - 504) / 2, 244, 504}},
        {MenubarStrip{}, DockSide::Right, scaled, Rect{3200 - 333, (1040 - 156) / 2, 333, 156}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(menubar_shape_debug(c.shape) + " " + std::string(dock_side_name(c.side)));
        EXPECT_EQ(menubar_rect(c.shape, c.side, c.m), c.want);
    }
}

TEST(EdgeBar, ShapeRequestsApplyInSeqOrderAndOnlyAChangeRedocks) {
    MenubarLayout l;
    struct Step {
        MenubarShape shape;
        std::uint64_t seq;
        bool redock;
        std::string now;
    } steps[] = {
        {MenubarPill{}, 1, false, "Pill"},  // the shape it already has
        {MenubarColumn{5}, 2, true, "Column { discs: 5 }"},
        {MenubarStrip{}, 2, false, "Column { discs: 5 }"},  // the same seq again
        {MenubarStrip{}, 1, false, "Column { discs: 5 }"},  // an older one, arriving late
        {MenubarColumn{5}, 3, false, "Column { discs: 5 }"},
        {MenubarColumn{6}, 4, true, "Column { discs: 6 }"},
        {MenubarStrip{}, 9, true, "Strip"},
        {MenubarPill{}, 10, true, "Pill"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.seq);
        EXPECT_EQ(take_shape_request(l, s.shape, s.seq), s.redock);
        EXPECT_EQ(menubar_shape_debug(l.shape), s.now);
    }
    EXPECT_EQ(l.seq, 10u);
}

TEST(EdgeBar, ThePointerIsOverTheBandNextToTheEdgeAndOverTheDiscsThere) {
    using F = std::pair<double, double>;
    // Logical pixels of a window to fractions.
    auto at = [](const MenubarShape& s, double x, double y) {
        const auto size = menubar_logical_size(s);
        return F{x / size.width, y / size.height};
    };
    const MenubarShape col = MenubarColumn{3}, strip = MenubarStrip{}, pill = MenubarPill{};
    struct Case {
        const char* what;
        MenubarShape shape;
        DockSide side;
        std::optional<F> f;
        bool visible;
        bool over;
        std::optional<std::uint64_t> disc;
    } cases[] = {
        {"the pill, anywhere on it", pill, DockSide::Right, F{0.01, 0.5}, true, true, {}},
        {"a hidden bar", pill, DockSide::Right, F{0.5, 0.5}, false, false, {}},
        {"off the window", pill, DockSide::Right, std::nullopt, true, false, {}},
        {"column right, first disc", col, DockSide::Right, at(col, 200, 20), true, true, 0},
        {"column right, third disc", col, DockSide::Right, at(col, 229, 14 + 108), true, true, 2},
        {"column right, between discs", col, DockSide::Right, at(col, 200, 60), true, true, {}},
        {"column right, a disc's end is outside it", col, DockSide::Right, at(col, 230, 20), true, true, {}},
        {"column right, outside the band", col, DockSide::Right, at(col, 100, 20), true, false, {}},
        {"column left, first disc", col, DockSide::Left, at(col, 14, 57.9), true, true, 0},
        {"column left, outside the band", col, DockSide::Left, at(col, 80, 20), true, false, {}},
        {"strip right, second disc", strip, DockSide::Right, at(strip, 200, 80), true, true, 1},
        {"strip left, first disc", strip, DockSide::Left, at(strip, 5, 7), true, true, 0},
        {"strip left, in the band between", strip, DockSide::Left, at(strip, 20, 50), true, true, {}},
        {"strip right, outside the band", strip, DockSide::Right, at(strip, 100, 20), true, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto h = menubar_hover(c.shape, c.side, c.f, c.visible);
        EXPECT_EQ(h.over, c.over);
        EXPECT_EQ(h.disc, c.disc);
        EXPECT_EQ(h.side, c.side);
    }
    // The fractions themselves: the right and bottom edges lie outside, an empty window has none.
    EXPECT_EQ(pointer_fraction_in_window({15, 30}, Rect{10, 10, 20, 40}), (F{0.25, 0.5}));
    EXPECT_FALSE(pointer_fraction_in_window({30, 20}, Rect{10, 10, 20, 40}));
    EXPECT_FALSE(pointer_fraction_in_window({15, 50}, Rect{10, 10, 20, 40}));
    EXPECT_FALSE(pointer_fraction_in_window({10, 10}, Rect{10, 10, 0, 40}));
}

TEST(Scratchpad, PlacedBesideTheEdgeBarAndRemembersAUsableSize) {
    const MonitorArea primary{Rect{0, 0, 2560, 1440}, Rect{0, 0, 2560, 1400}, 1.5};
    EXPECT_EQ(scratchpad_position("left", primary, 780, 630), (Point{84, 385}));
    EXPECT_EQ(scratchpad_position("hidden", primary, 780, 630), (Point{2560 - 84 - 780, 385}));
    EXPECT_EQ(scratchpad_position("right", primary, 780, 630), scratchpad_position("hidden", primary, 780, 630));

    test_support::TempDir dir("scratchpad");
    const auto file = dir.path() / "Zorvik" / "scratchpad.json";
    EXPECT_EQ(load_scratchpad_size(file), (LogicalSize{520, 420}));
    ASSERT_TRUE(save_scratchpad_size(file, 600, 500));
    EXPECT_EQ(read_file(file).value(), "{\n  \"width\": 600.0,\n  \"height\": 500.0\n}");
    EXPECT_EQ(load_scratchpad_size(file), (LogicalSize{600, 500}));
    struct Case {
        const char* text;
        LogicalSize size;
    } cases[] = {
        {R"({"width": 600, "height": 500})", {600, 500}},
        {R"({"width": 300, "height": 500})", {520, 420}},
        {R"({"width": 600.5, "height": 260, "other": [1]})", {600.5, 260}},
        {R"({"width": 600, "height": 500, "width": 700})", {520, 420}},
        {R"({"width": 600})", {520, 420}},
        {R"({"width": 600, "height": 500} x)", {520, 420}},
        {"", {520, 420}},
    };
    for (const auto& c : cases) {
        dir.write("s.json", c.text);
        EXPECT_EQ(load_scratchpad_size(dir.path() / "s.json"), c.size) << c.text;
    }
}

TEST(Scratchpad, OfABurstOfResizesOnlyTheLastSaves) {
    ScratchpadSizeMemory mem;
    EXPECT_EQ(mem.note(200, 500), std::nullopt);
    std::vector<std::uint64_t> tickets;
    for (int i = 0; i < 5; ++i) tickets.push_back(*mem.note(400 + i, 300));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(mem.due(tickets[i]), std::nullopt);
    EXPECT_EQ(mem.due(tickets[4]), (LogicalSize{404, 300}));
}

TEST(RecorderStatus, ElapsedLeavesThePausesOutAndPartsAreNamedBesideTheOutput) {
    const auto t0 = std::chrono::steady_clock::time_point{} + 1000s;
    RecordingTimes t{t0, {}, t0 + 60s};
    EXPECT_EQ(recording_elapsed(t, t0 + 65s), 60s);
    t = RecordingTimes{t0, 30s, std::nullopt};
    EXPECT_EQ(recording_elapsed(t, t0 + 20s), 0s);
    EXPECT_EQ(recording_elapsed(RecordingTimes{t0, 5s, std::nullopt}, t0 + 65s), 60s);

    EXPECT_EQ(segment_path("/r/2026-03-01T10-00-00.mp4", 3), "/r/2026-03-01T10-00-00.part03.mp4");
    EXPECT_EQ(segment_path("/r/clip", 1), "/r/clip.part01.mp4");
    EXPECT_EQ(segment_path("clip.mkv", 120), "clip.part120.mkv");
    RecordingParts parts{"/r/a.mp4", "/r/a.mp4", {}};
    push_segment(parts, "A");
    push_segment(parts, "B");
    EXPECT_EQ(parts.parts, (std::vector<std::filesystem::path>{"A", "B"}));
    EXPECT_EQ(parts.current_segment, "B");
}

namespace {

struct TrayRig {
    std::shared_ptr<FakeTrayView> view = std::make_shared<FakeTrayView>();
    std::vector<std::string> log;
    RecorderStatus status = RecorderStatus::Idle;
    std::shared_ptr<Tray> tray;
    TrayRig() {
        TrayActions a;
        auto note = [this](std::string what) { return [this, what] { log.push_back(what); }; };
        a.show_settings = note("settings");
        a.show_tab = [this](std::string_view tab) { log.push_back("tab " + std::string(tab)); };
        a.send_to_core = [this](std::string_view line) { log.push_back(std::string(line)); };
        a.start_capture = note("capture");
        a.toggle_recording = note("toggle recording");
        a.pause_recording = note("pause");
        a.resume_recording = note("resume");
        a.recorder_status = [this] { return status; };
        a.quit = note("quit");
        a.recording_elapsed_now = [] { return std::optional<std::uint64_t>{}; };
        tray = std::make_shared<Tray>(view, std::move(a));
    }
};

}  // namespace

TEST(Tray, TheMenuListsEveryItemInOrderWithThePauseItemGreyed) {
    std::vector<std::string> ids, texts;
    for (const auto& i : kTrayItems) ids.emplace_back(i.id), texts.emplace_back(i.text);
    EXPECT_EQ(ids, (std::vector<std::string>{"tray:settings", "tray:hands_free", "tray:meeting", "tray:grab",
                                             "tray:video", "tray:video_pause", "", "tray:quit"}));
    EXPECT_EQ(texts, (std::vector<std::string>{"Settings", "Start free mode", "Record meeting", "Capture region",
                                               "Record screen", "Pause recording", "", "Quit Zorvik"}));
    TrayRig r;
    EXPECT_FALSE(r.view->dot());
    EXPECT_EQ(r.view->tooltip(), "Zorvik \u2014 idle");
    EXPECT_FALSE(r.view->enabled("tray:video_pause"));
    EXPECT_TRUE(r.view->enabled("tray:settings"));
}

TEST(Tray, StateMeetingAndRecordingDriveIconTooltipItemsAndWhatTheMenuSends) {
    TrayRig r;
    struct Case {
        const char* state;
        bool recording;
        bool dot;
        const char* tooltip;
        const char* free_item;
        const char* free_sends;
    } cases[] = {
        {"processing", false, true, "Zorvik \u2014 transcribing", "Start free mode", R"({"type":"start"})"},
        {"hands_free_finishing", false, true, "Zorvik \u2014 free mode, finishing", "Finish free mode",
         R"({"type":"stop"})"},
        {"free", false, true, "Zorvik \u2014 free mode, recording", "Finish free mode", R"({"type":"stop"})"},
        {"warming", false, true, "Zorvik \u2014 idle", "Start free mode", R"({"type":"start"})"},
        {"idle", false, false, "Zorvik \u2014 idle", "Start free mode", R"({"type":"start"})"},
        {"idle", true, true, "Zorvik \u2014 recording the screen", "Start free mode", R"({"type":"start"})"},
        {"listening", true, true, "Zorvik \u2014 recording the screen, listening", "Start free mode",
         R"({"type":"start"})"},
        {"warming", true, true, "Zorvik \u2014 recording the screen", "Start free mode", R"({"type":"start"})"},
    };
    for (const auto& c : cases) {
        r.tray->publish_recording(c.recording);
        r.tray->set_state(c.state);
        EXPECT_EQ(r.view->dot(), c.dot) << c.state;
        EXPECT_EQ(r.view->tooltip(), c.tooltip) << c.state;
        EXPECT_EQ(r.view->text("tray:hands_free"), c.free_item) << c.state;
        r.log.clear();
        r.tray->on_menu("tray:hands_free");
        EXPECT_EQ(r.log, (std::vector<std::string>{c.free_sends})) << c.state;
    }

    for (auto [phase, text, sends] : {std::tuple{"recording", "Stop meeting", R"({"type":"stop_meeting"})"},
                                      std::tuple{"finalizing", "Stop meeting", R"({"type":"stop_meeting"})"},
                                      std::tuple{"stopped", "Record meeting", R"({"type":"start_meeting"})"}}) {
        r.tray->set_meeting_phase(phase);
        EXPECT_EQ(r.view->text("tray:meeting"), text);
        r.log.clear();
        r.tray->on_menu("tray:meeting");
        EXPECT_EQ(r.log, (std::vector<std::string>{sends})) << phase;
    }

    r.tray->publish_recording(true);
    EXPECT_EQ(r.view->text("tray:video"), "Stop recording (0:00)");
    EXPECT_TRUE(r.view->enabled("tray:video_pause"));
    r.tray->set_paused(true);
    EXPECT_EQ(r.view->text("tray:video_pause"), "Resume recording");
    r.tray->publish_recording(false);
    EXPECT_EQ(r.view->text("tray:video"), "Record screen");
    EXPECT_EQ(r.view->text("tray:video_pause"), "Pause recording");
    EXPECT_FALSE(r.view->enabled("tray:video_pause"));
}

TEST(Tray, MenuItemsAndTheLeftClickReachTheirActions) {
    TrayRig r;
    struct Case {
        const char* id;
        RecorderStatus status;
        std::vector<std::string> log;
    } cases[] = {
        // the main window comes forward on its Settings tab, whichever tab it showed last
        {"tray:settings", RecorderStatus::Idle, {"tab settings", "settings"}},
        {"tray:grab", RecorderStatus::Idle, {"capture"}},
        {"tray:video", RecorderStatus::Idle, {"toggle recording"}},
        {"tray:video_pause", RecorderStatus::Recording, {"pause"}},
        {"tray:video_pause", RecorderStatus::Paused, {"resume"}},
        {"tray:video_pause", RecorderStatus::Idle, {}},
        {"tray:quit", RecorderStatus::Idle, {"quit"}},
        {"tray:nothing", RecorderStatus::Idle, {}},
    };
    for (const auto& c : cases) {
        r.log.clear();
        r.status = c.status;
        r.tray->on_menu(c.id);
        EXPECT_EQ(r.log, c.log) << c.id;
    }
    r.log.clear();
    r.tray->on_left_click();
    EXPECT_EQ(r.log, (std::vector<std::string>{"tab settings", "settings"}));
}

TEST(Tray, TheTickerFollowsItsOwnRecordingOnly) {
    TrayRig r;
    r.tray->publish_recording(true);  // generation 1
    r.status = RecorderStatus::Paused;
    EXPECT_TRUE(r.tray->tick(1, 3725));
    EXPECT_EQ(r.view->text("tray:video"), "Stop recording (1:02:05, paused)");
    r.tray->publish_recording(false);  // generation 2: the old ticker stops
    EXPECT_FALSE(r.tray->tick(1, 5));
    EXPECT_FALSE(r.tray->tick(2, 5));
    EXPECT_EQ(r.view->text("tray:video"), "Record screen");
}

TEST(Tray, LabelsAndTheRedDot) {
    struct Case {
        std::uint64_t secs;
        bool paused;
        const char* text;
    } cases[] = {{0, false, "Stop recording (0:00)"},
                 {75, false, "Stop recording (1:15)"},
                 {3599, false, "Stop recording (59:59)"},
                 {3600, false, "Stop recording (1:00:00)"},
                 {3725, true, "Stop recording (1:02:05, paused)"}};
    for (const auto& c : cases) EXPECT_EQ(recording_tray_label(c.secs, c.paused), c.text);

    std::vector<std::uint8_t> one(4, 0);
    paint_red_dot(one, 1, 1);
    EXPECT_GE(one[3], 118);
    EXPECT_EQ(one[0], 20);  // outer ring only: no red fill in a single pixel

    std::vector<std::uint8_t> icon(32 * 32 * 4, 255);  // opaque white
    paint_red_dot(icon, 32, 32);
    auto px = [&](int x, int y) { return &icon[(y * 32 + x) * 4]; };
    EXPECT_EQ(px(0, 0)[0], 255);    // far corner untouched
    EXPECT_EQ(px(23, 23)[0], 229);  // the dot's centre is red
    EXPECT_EQ(px(23, 23)[1], 62);
    EXPECT_LT(px(23, 23 - 8)[0], 100);  // the dark ring round it
}

TEST(UiPrefsFile, StoredInItsLayoutReadBackAndDamagedFilesKeptAside) {
    test_support::TempDir dir("prefs");
    const auto file = dir.path() / "Zorvik" / "ui-prefs.json";
    EXPECT_EQ(load_ui_prefs(file), UiPrefs{});
    EXPECT_FALSE(std::filesystem::exists(file.parent_path()));

    UiPrefs p;
    p.hud_position = "top-center";
    p.active_team = "";
    auto stored = store_ui_prefs(file, p);
    ASSERT_TRUE(stored) << stored.error().message();
    EXPECT_EQ(*stored, p);
    EXPECT_EQ(read_file(file).value(),
              "{\n  \"hud_position\": \"top-center\",\n  \"menubar_position\": \"right\",\n  \"theme\": \"dark\",\n"
              "  \"active_team\": \"\"\n}");

    // A file that is not preferences: read as the defaults, and kept aside by the next store.
    dir.write("Zorvik/ui-prefs.json", R"({"theme": null, "hud_position": "top-center"})");
    EXPECT_EQ(load_ui_prefs(file), UiPrefs{});
    ASSERT_TRUE(store_ui_prefs(file, UiPrefs{}));
    EXPECT_EQ(read_file(dir.path() / "Zorvik" / "ui-prefs.json.damaged").value(),
              R"({"theme": null, "hud_position": "top-center"})");
    EXPECT_EQ(load_ui_prefs(file), UiPrefs{});
}

TEST(UiPrefsFile, ConcurrentStoresLeaveOneWholeFile) {
    test_support::TempDir dir("prefs-race");
    const auto file = dir.path() / "ui-prefs.json";
    const char* positions[] = {"bottom-left", "bottom-right", "top-center", "hidden"};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            UiPrefs p;
            p.hud_position = positions[t];
            for (int i = 0; i < 50; ++i) ASSERT_TRUE(store_ui_prefs(file, p));
        });
    for (auto& w : writers) w.join();
    auto text = read_file(file);
    ASSERT_TRUE(text);
    auto read = read_ui_prefs_text(*text);
    ASSERT_TRUE(read) << *text;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "ui-prefs.json.damaged"));
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename(), "ui-prefs.json") << "left behind: " << e.path();
}

TEST(StartAtLogin, TheEntryComesAndGoesWithTheSettingAndNamesAnyPathSafely) {
    test_support::TempDir dir("autostart");
    SurfacePaths p{dir.path() / "Zorvik" / "ui-prefs.json", dir.path() / "autostart" / "zorvik-ui.desktop",
                   dir.path() / "data", dir.path() / "Zorvik" / "first-run"};
    const std::filesystem::path exe = "/opt/zorvik/zorvik-ui";
    EXPECT_FALSE(read_autostart_status(p.autostart, exe).enabled);

    // First run: the entry appears, starting this program minimised.
    apply_first_run_autostart(p, exe);
    auto on = read_autostart_status(p.autostart, exe);
    EXPECT_TRUE(on.enabled);
    EXPECT_EQ(on.registered, R"("/opt/zorvik/zorvik-ui" --minimised)");
    EXPECT_EQ(on.registered, on.current);
    EXPECT_NE(read_file(p.autostart).value().find("Exec=\"/opt/zorvik/zorvik-ui\" --minimised\n"), std::string::npos);

    // Off: the entry goes, and a later start does not bring it back.
    ASSERT_TRUE(apply_autostart(p.autostart, exe, false));
    EXPECT_FALSE(std::filesystem::exists(p.autostart));
    apply_first_run_autostart(p, exe);
    EXPECT_FALSE(std::filesystem::exists(p.autostart));
    EXPECT_TRUE(apply_autostart(p.autostart, exe, false));  // off when already off

    // An entry for another copy on a first run is left as it is.
    std::filesystem::remove(p.first_run);
    dir.write("autostart/zorvik-ui.desktop", "[Desktop Entry]\nExec=/elsewhere/zorvik-ui\n");
    apply_first_run_autostart(p, exe);
    EXPECT_EQ(read_autostart_status(p.autostart, exe).registered, "/elsewhere/zorvik-ui");
    EXPECT_TRUE(std::filesystem::exists(p.first_run));

    // Quotes, "$" and a line break in the path stay inside the one Exec line.
    const std::filesystem::path odd = "/home/u/my \"apps\"/$HOME/z\nHidden=true/zorvik-ui";
    ASSERT_TRUE(apply_autostart(p.autostart, odd, true));
    const auto text = read_file(p.autostart).value();
    EXPECT_EQ(text.find("\nHidden=true"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(Exec="/home/u/my \\"apps\\"/\\$HOME/z\nHidden=true/zorvik-ui" --minimised)"),
              std::string::npos)
        << text;
    auto st = read_autostart_status(p.autostart, odd);
    EXPECT_TRUE(st.enabled);
    EXPECT_EQ(st.registered, st.current);
}
