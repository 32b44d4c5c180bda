// The command surface driven without a display: every command name, its argument rules, where
// it runs and what kind of reply it gives; the per-window grants of the plug-in commands; the
// asset scope.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <thread>

#include "command_table/feature_states.h"
#include "fake_desktop_actions.h"
#include "fake_page_events.h"
#include "fake_surface_facilities.h"
#include "fake_window_host.h"
#include "shell/activation_guard.h"
#include "shell/probe_log.h"
#include "surface/app_config.h"
#include "capture/capture_files.h"
#include "surface/permissions.h"
#include "surface/surface.h"
#include "pick/state.h"
#include "recording/state.h"
#include "windows/states.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/text.h"
#include "zorvik/test_support/env.h"

using namespace zorvik;
using namespace zorvik::shell;
namespace fs = std::filesystem;

namespace {

struct TestFacilities : FakeSurfaceFacilities {
    std::vector<std::string> copied;
    Status copy_text(std::string_view t) override {
        copied.emplace_back(t);
        return {};
    }
    Status unminimise(std::string_view) override { return {}; }
    std::optional<Rect> virtual_screen() override { return Rect{0, 0, 1280, 800}; }
    Result<std::vector<Monitor>> monitors() override {
        return std::vector<Monitor>{{Rect{0, 0, 2560, 1440}, 1, 7, false}};
    }
    std::optional<fs::path> program_path() override { return fs::path("/opt/zorvik/zorvik-ui"); }
    std::vector<std::string> shapes;  // "<shape> <seq>" as the bar was asked to take them
    void set_menubar_shape(const MenubarShape& shape, std::uint64_t seq) override {
        shapes.push_back(menubar_shape_debug(shape) + " " + std::to_string(seq));
    }
};

struct Answer {
    Reply reply;
    std::thread::id thread;
};

class SurfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = tmp.path();
        fs::create_directories(dir);
        windows = std::make_shared<FakeWindowHost>();
        for (const char* l : {"main", "hud", "menubar"}) windows->add(l);
        pages = std::make_shared<FakePageEvents>();
        desktop = std::make_shared<FakeDesktopActions>();
        AppServices s;
        s.pages = pages;
        s.windows = windows;
        s.set_desktop(desktop);
        s.core_log = dir / "core.log";
        app = App::create(std::move(s));
        register_feature_states(*app);
        facilities = std::make_shared<TestFacilities>();
        SurfacePaths p{dir / "Zorvik" / "ui-prefs.json", dir / "autostart" / "zorvik-ui.desktop", dir / "data"};
        surface = std::make_shared<Surface>(app, facilities, p);
    }

    // Calls `name` with the JSON `args` and waits for the answer (at most 10 s).
    std::optional<Answer> call(std::string_view name, std::string_view args = "{}", std::string window = "main") {
        auto body = json::parse(args);
        EXPECT_TRUE(body.has_value()) << args;
        auto p = std::make_shared<std::promise<Answer>>();
        auto fut = p->get_future();
        Responder r([p](Reply reply) { p->set_value({std::move(reply), std::this_thread::get_id()}); });
        bool handled = surface->invoke(Call{std::string(name), *body, window, r});
        if (!handled) return std::nullopt;
        if (fut.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << name << " never answered";
            return std::nullopt;
        }
        return fut.get();
    }

    zorvik::test_support::TempDir tmp{"surface"};
    fs::path dir;
    std::shared_ptr<FakeWindowHost> windows;
    std::shared_ptr<FakePageEvents> pages;
    std::shared_ptr<FakeDesktopActions> desktop;
    std::shared_ptr<App> app;
    std::shared_ptr<TestFacilities> facilities;
    std::shared_ptr<Surface> surface;
};

// Minimal valid arguments for each command.
std::string good_args(std::string_view name) {
    if (name == "core_command") return R"({"payload":{"type":"ping"}})";
    if (name == "hud_report") return R"({"line":"x"})";
    if (name == "hud_rendered") return R"({"state":"idle"})";
    if (name == "open_privacy_settings") return R"({"pane":"camera"})";
    if (name == "translate_copy") return R"({"text":"hi"})";
    if (name == "menubar_shape") return R"({"shape":"pill","seq":1})";
    if (name == "set_ui_prefs") return R"({"prefs":{}})";
    if (name == "set_autostart") return R"({"enabled":false})";
    if (name == "capture_reopen" || name == "open_recording" || name == "open_transcript" || name == "reveal_recording")
        return R"({"path":"/nowhere/x.png"})";
    if (name == "capture_copy" || name == "capture_save") return R"({"pngBase64":"AAAA"})";
    if (name == "record_region") return R"({"x":0,"y":0,"width":10,"height":10})";
    return "{}";
}

}  // namespace

TEST(CommandTable, HoldsTheFortyNineNamesAndFindsOnlyExactOnes) {
    std::set<std::string_view> names;
    for (const auto& c : all_commands()) {
        names.insert(c.name);
        EXPECT_EQ(find_command(c.name), &c) << c.name;
    }
    EXPECT_EQ(names.size(), 49u);
    for (std::string_view bad : {"Core_ready", "core_ready ", "core-ready", "hud_repor", "core_readyy", "",
                                 "open_privacy_settings_", "record_select_cance", "xxxxxxxxxxxxxxxxxxx"})
        EXPECT_EQ(find_command(bad), nullptr) << bad;
}

// A new command is found whatever the length of its name: short, long, and the lengths no row of
// today's table has.
TEST(CommandTable, FindsANameOfAnyLength) {
    const CommandSpec rows[] = {
        {"a", {}, Callers::BundlePages, Runs::Sync, ReplyKind::Null, false, nullptr},
        {"hud_show", {}, Callers::BundlePages, Runs::Sync, ReplyKind::Null, false, nullptr},
        {"capture_frame_meta_", {}, Callers::BundlePages, Runs::Sync, ReplyKind::Null, false, nullptr},
        {"open_privacy_settings_pane", {}, Callers::BundlePages, Runs::Sync, ReplyKind::Null, false, nullptr},
    };
    for (const auto& row : rows) EXPECT_EQ(find_command_in(rows, row.name), &row) << row.name;
    EXPECT_EQ(find_command_in(rows, "hud_sho"), nullptr);
    EXPECT_EQ(find_command_in(rows, ""), nullptr);
}

// The names of a list of contract/desktop, one per line, without its comments.
static std::vector<std::string> desktop_contract_list(std::string_view file) {
    auto text = read_file(fs::path(ZORVIK_SOURCE_DIR) / "contract" / "desktop" / file);
    EXPECT_TRUE(text) << file;
    std::vector<std::string> listed;
    std::istringstream in(text ? *text : std::string());
    for (std::string line; std::getline(in, line);) {
        auto name = trim(line);
        if (!name.empty() && !name.starts_with('#')) listed.emplace_back(name);
    }
    return listed;
}

// The contract's list and the table hold the same names in the same order, each row with a body.
TEST(CommandTable, MatchesTheContractListRowForRow) {
    auto listed = desktop_contract_list("commands.txt");
    std::vector<std::string> rows;
    for (const auto& c : all_commands()) {
        rows.emplace_back(c.name);
        EXPECT_NE(c.handler, nullptr) << c.name;
    }
    EXPECT_EQ(rows, listed);
}

// The shell's page events are the contract's, in its order.
TEST(PageEventTable, MatchesTheContractList) {
    auto listed = desktop_contract_list("page-events.txt");
    std::vector<std::string> rows;
    for (const auto& e : page_event::all) rows.emplace_back(e.name);
    EXPECT_EQ(rows, listed);
}

TEST_F(SurfaceTest, UnknownNamesAreLeftUnansweredForTheShell) {
    bool answered = false;
    Responder r([&](Reply) { answered = true; });
    EXPECT_FALSE(surface->invoke(Call{"Hud_report", json::Value{}, "main", r}));
    EXPECT_FALSE(surface->invoke(Call{"plugin:app|version", json::Value{}, "main", r}));
    EXPECT_FALSE(answered);
}

// Every command answers from every window, with the reply kind of the table; asynchronous ones
// answer on another thread.
TEST_F(SurfaceTest, EveryCommandAnswersWithItsReplyKindFromAnyWindow) {
    for (const auto& c : all_commands()) {
        for (std::string window : {"main", "hud"}) {
            auto a = call(c.name, good_args(c.name), window);
            ASSERT_TRUE(a) << c.name;
            if (c.runs == Runs::Async) {
                EXPECT_NE(a->thread, std::this_thread::get_id()) << c.name;
            } else {
                EXPECT_EQ(a->thread, std::this_thread::get_id()) << c.name;
            }
            if (!c.can_fail) { EXPECT_TRUE(a->reply.ok()) << c.name << ": " << a->reply.data; }
            if (!a->reply.ok()) continue;
            switch (c.reply) {
                case ReplyKind::Null: EXPECT_EQ(a->reply.data, "null") << c.name; break;
                case ReplyKind::Json:
                    EXPECT_EQ(a->reply.kind, Reply::Kind::Json) << c.name;
                    EXPECT_TRUE(json::parse(a->reply.data)) << c.name << ": " << a->reply.data;
                    break;
                case ReplyKind::Bytes: EXPECT_EQ(a->reply.kind, Reply::Kind::Bytes) << c.name; break;
            }
        }
    }
}

struct ArgCase {
    const char* command;
    const char* args;
    const char* expect;  // "" accepted (the body ran); otherwise a piece of the refusal
};

TEST_F(SurfaceTest, ArgumentRules) {
    const ArgCase cases[] = {
        {"core_command", "{}", "\"payload\""},
        {"core_command", R"({"payload":null,"extra":1})", "core is not running"},  // null is taken; no engine here
        {"hud_report", R"({"line":5})", "expected a string"},
        {"hud_report", R"({"line":"ok"})", ""},
        {"hud_report", "[]", "missing"},
        {"hud_report", "\"line\"", "missing"},
        {"set_autostart", R"({"enabled":"true"})", "expected a boolean"},
        {"capture_frame_meta", "{}", "no frame"},
        {"capture_frame_meta", R"({"switchTo":null})", "no frame"},
        {"capture_frame_meta", R"({"switchTo":1.0})", "switchTo"},
        {"capture_frame_meta", R"({"switchTo":-1})", "switchTo"},
        {"menubar_shape", R"({"shape":"column","seq":3})", ""},
        {"menubar_shape", R"({"shape":"column","seq":3,"discs":null})", ""},
        {"menubar_shape", R"({"shape":"column","seq":3,"discs":4294967295})", ""},
        {"menubar_shape", R"({"shape":"column","seq":3,"discs":4294967296})", "out of range"},
        {"menubar_shape", R"({"shape":"column","seq":3,"discs":-1})", "discs"},
        {"menubar_shape", R"({"shape":"column"})", "\"seq\""},
        {"menubar_shape", R"({"shape":"column","seq":1.5})", "seq"},
        {"recpill_drag", "{}", "no recording bar"},
        {"recpill_drag", R"({"grabX":"1"})", "grabX"},
        {"capture_save", R"({"pngBase64":"AAAA","sidecarJson":3})", "sidecarJson"},
        {"capture_save", R"({"pngBase64":"AAAA"})", "not a PNG"},
        {"capture_start", R"({"quick":"yes"})", "quick"},
        {"record_region", R"({"x":1,"y":2,"width":3})", "\"height\""},
        {"record_region", R"({"x":1,"y":2,"width":3,"height":null})", "height"},
        {"set_ui_prefs", R"({"prefs":"dark"})", "prefs"},
        {"set_ui_prefs", R"({"prefs":{"theme":7}})", "prefs"},
        {"set_ui_prefs", R"({"prefs":["bottom-left","left","light",null,"x"]})", "prefs"},
        {"open_privacy_settings", R"({"pane":"microphone"})", "this desktop needs no grant"},
        {"open_privacy_settings", R"({"pane":"Microphone"})", "unknown privacy pane \"Microphone\""},
    };
    for (const auto& c : cases) {
        auto a = call(c.command, c.args);
        ASSERT_TRUE(a) << c.command;
        if (std::string_view(c.expect).empty()) {
            EXPECT_TRUE(a->reply.ok()) << c.command << " " << c.args << ": " << a->reply.data;
        } else {
            EXPECT_FALSE(a->reply.ok()) << c.command << " " << c.args;
            EXPECT_NE(a->reply.data.find(c.expect), std::string::npos)
                << c.command << " " << c.args << ": " << a->reply.data;
        }
    }
}

TEST_F(SurfaceTest, ByteBodiesAndMissingStatesAreRefusedNamingTheCommand) {
    auto p = std::make_shared<std::promise<Reply>>();
    Responder r([p](Reply x) { p->set_value(std::move(x)); });
    ASSERT_TRUE(surface->invoke(Call{"hud_report", RawBody{"abc"}, "main", r}));
    auto reply = p->get_future().get();
    EXPECT_FALSE(reply.ok());
    EXPECT_NE(reply.data.find("hud_report"), std::string::npos);
    EXPECT_NE(reply.data.find("\"line\""), std::string::npos);

    // An application without the feature states.
    AppServices s;
    s.pages = pages;
    s.windows = windows;
    s.core_log = dir / "core2.log";
    auto bare = App::create(std::move(s));
    auto other = std::make_shared<Surface>(bare, facilities, surface->paths());
    auto q = std::make_shared<std::promise<Reply>>();
    Responder r2([q](Reply x) { q->set_value(std::move(x)); });
    ASSERT_TRUE(other->invoke(Call{"tip_current", json::Value{json::Object{}}, "main", r2}));
    auto missing = q->get_future().get();
    EXPECT_EQ(missing.data, state_missing_error("tip_current", "state"));
}

TEST_F(SurfaceTest, ReadingCommandsAnswerPoisonedAndEmptyStates) {
    EXPECT_EQ(call("usage_current")->reply.data, "no usage");
    EXPECT_EQ(call("notice_current")->reply.data, "no notice");
    EXPECT_EQ(call("translate_current")->reply.data, "no translation");
    EXPECT_EQ(call("tip_current")->reply.data, "\"\"");
    EXPECT_EQ(call("pick_current")->reply.data, R"({"active":false,"hover":null})");
    app->states().get<TipState>()->text.poison();
    app->states().get<PickState>()->value.poison();
    app->states().get<CaptureState>()->slot.poison();
    EXPECT_EQ(call("tip_current")->reply.data, "tip state poisoned");
    EXPECT_EQ(call("pick_current")->reply.data, "pick state poisoned");
    EXPECT_EQ(call("capture_frame_png")->reply.data, "capture state poisoned");
    EXPECT_EQ(call("capture_frame_meta")->reply.data, "capture state poisoned");
    EXPECT_EQ(call("menubar_edge")->reply.data, "\"right\"");
}

TEST_F(SurfaceTest, TheEdgeBarTakesTheThreeShapesAndLeavesAnUnknownOneAlone) {
    test_support::EnvGuard run("XDG_RUNTIME_DIR", (dir / "run").string());
    const std::pair<const char*, const char*> cases[] = {
        {R"({"shape":"pill","seq":1})", "Pill 1"},
        {R"({"shape":"column","seq":2})", "Column { discs: 9 } 2"},  // no count: every disc
        {R"({"shape":"column","seq":3,"discs":null})", "Column { discs: 9 } 3"},
        {R"({"shape":"column","seq":4,"discs":4})", "Column { discs: 4 } 4"},
        {R"({"shape":"strip","seq":5,"discs":4})", "Strip 5"},
        {R"({"shape":"ribbon","seq":6})", ""},
    };
    for (const auto& [args, want] : cases) {
        SCOPED_TRACE(args);
        facilities->shapes.clear();
        EXPECT_EQ(call("menubar_shape", args)->reply.data, "null");
        EXPECT_EQ(facilities->shapes,
                  std::string_view(want).empty() ? std::vector<std::string>{} : std::vector<std::string>{want});
    }
    EXPECT_NE(read_file(probe_log_path()).value_or("").find("menubar: ribbon is not a shape this window has"),
              std::string::npos);
}

TEST_F(SurfaceTest, DismissalsAdvanceGenerationsAndHide) {
    auto before = popup_generation("usage").load();
    auto tb = toolbar_generation().load();
    EXPECT_EQ(call("usage_dismiss")->reply.data, "null");
    EXPECT_EQ(call("usage_dismiss")->reply.data, "null");
    EXPECT_EQ(popup_generation("usage").load(), before + 2);
    EXPECT_EQ(pages->payloads("usage://payload").size(), 2u);
    EXPECT_EQ(call("toolbar_dismiss")->reply.data, "null");  // no toolbar window: still null
    EXPECT_EQ(toolbar_generation().load(), tb + 1);
    EXPECT_EQ(call("dictadd_close")->reply.data, "null");
}

TEST_F(SurfaceTest, ADismissedPopupForgetsItsRecordSoItsPageDrawsNothing) {
    struct Case {
        const char* dismiss;
        const char* current;
        const char* none;
    } cases[] = {{"translate_dismiss", "translate_current", "no translation"},
                 {"notice_dismiss", "notice_current", "no notice"},
                 {"usage_dismiss", "usage_current", "no usage"}};
    **app->states().get<TranslateState>()->current.lock() = Translation{"Hallo", "Hello", "English"};
    (*app->states().get<NoticeState>()->book.lock())
        ->begin(NoticePayload{"Meeting notes were not written", "x"}, NoticeBook::Clock::now());
    **app->states().get<UsageState>()->current.lock() = UsagePayload{};
    for (const auto& c : cases) {
        EXPECT_NE(call(c.current)->reply.data, c.none) << c.current;
        EXPECT_EQ(call(c.dismiss)->reply.data, "null");
        EXPECT_EQ(call(c.current)->reply.data, c.none) << c.dismiss;
    }
}

TEST_F(SurfaceTest, ShowSettingsAndHudRendered) {
    windows->hide("main");
    EXPECT_EQ(call("show_settings")->reply.data, "null");
    EXPECT_TRUE(windows->visible("main"));
    EXPECT_EQ(call("hud_rendered", R"({"state":"idle"})")->reply.data, "null");
    EXPECT_EQ(pages->payloads("hud://rendered"), std::vector<std::string>{"\"idle\""});
}

// show_settings brings the main window forward; the activation guard must not hand the
// foreground back to the window that had it for the hold-off that follows.
TEST_F(SurfaceTest, AHoldOffSetByShowSettingsIsHonouredByTheGuard) {
    guard_holdoff_until().store(0);
    guard_pending_restore().store(0x42);
    EXPECT_EQ(guard_take_restore(0x7), 0x42u);  // no hold-off: the foreground goes back

    guard_pending_restore().store(0x42);
    ASSERT_EQ(call("show_settings")->reply.data, "null");
    EXPECT_EQ(guard_pending_restore().load(), 0u);  // the click dropped the pending restore
    guard_pending_restore().store(0x42);            // the pointer entered again
    const auto restores = guard_restores().load();
    EXPECT_EQ(guard_take_restore(0x7), 0u);
    EXPECT_EQ(guard_restores().load(), restores);
    EXPECT_GT(guard_holdoff_until().load(), process_ms());
}

TEST_F(SurfaceTest, PickStartWithoutEngineRejectsAndEndsThePick) {
    auto a = call("pick_start");
    EXPECT_EQ(a->reply.data, "core is not running");
    auto l = app->states().get<PickState>()->value.lock();
    EXPECT_FALSE((*l)->active);
    EXPECT_FALSE((*l)->hover);
}

TEST_F(SurfaceTest, FramePngIsRawBytesAndRecordRegionReleasesTheFrame) {
    FrozenFrame f;
    f.png = std::string("\x89PNG\r\n\x1a\nrest", 12);
    f.image_width = 1920;
    f.image_height = 1080;
    f.x = -1920;
    {
        auto l = app->states().get<CaptureState>()->slot.lock();
        FrozenCapture c;
        c.frames.push_back(f);
        **l = std::move(c);
    }
    auto png = call("capture_frame_png");
    EXPECT_EQ(png->reply.kind, Reply::Kind::Bytes);
    EXPECT_EQ(png->reply.data, *f.png);
    auto meta = call("capture_frame_meta");
    EXPECT_EQ(meta->reply.data.find("\"width\":1920"), 1u) << meta->reply.data;
    EXPECT_EQ(call("record_region", R"({"x":1,"y":1,"width":100,"height":100})")->reply.data, "null");
    // The frame is gone now: a second selection is told so.
    EXPECT_EQ(call("record_region", R"({"x":1,"y":1,"width":100,"height":100})")->reply.data, "null");
    EXPECT_NE(pages->wait_for_payload("core://log", "outlived its frozen frame"), "");
}

TEST(RecordRegion, ClampsRoundsAndEvens) {
    auto r = region_from_selection(10.5, 0, 100.4, 50, 1920, 1080, 0, 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->x, 11);
    EXPECT_EQ(r->w, 100);
    EXPECT_EQ(region_from_selection(0, 0, 301, 301, 1920, 1080, 0, 0)->w, 300);
    EXPECT_FALSE(region_from_selection(0, 0, 1, 100, 1920, 1080, 0, 0));
    EXPECT_FALSE(region_from_selection(50, 50, -20, 100, 1920, 1080, 0, 0));
    auto cut = region_from_selection(1900, 1000, 100, 200, 1920, 1080, -1920, 0);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->x, -20);
    EXPECT_EQ(cut->w, 20);
    EXPECT_EQ(cut->h, 80);
    auto start = region_from_selection(-10, -10, 50, 50, 1920, 1080, 0, 0);
    EXPECT_EQ(start->x, 0);
    EXPECT_EQ(start->w, 40);
}

TEST_F(SurfaceTest, PreferencesAndAutostartRoundTrip) {
    EXPECT_EQ(call("get_ui_prefs")->reply.data,
              R"({"hud_position":"bottom-center","menubar_position":"right","theme":"dark","active_team":null})");
    auto set = call("set_ui_prefs", R"({"prefs":{"hud_position":"top-center","theme":"nope"}})");
    EXPECT_EQ(set->reply.data,
              R"({"hud_position":"top-center","menubar_position":"right","theme":"dark","active_team":null})");
    EXPECT_EQ(call("get_ui_prefs")->reply.data, set->reply.data);
    EXPECT_EQ(call("autostart_status")->reply.data,
              R"({"enabled":false,"registered":"","current":"\"/opt/zorvik/zorvik-ui\" --minimised"})");
    EXPECT_EQ(
        call("set_autostart", R"({"enabled":true})")->reply.data,
        R"({"enabled":true,"registered":"\"/opt/zorvik/zorvik-ui\" --minimised","current":"\"/opt/zorvik/zorvik-ui\" --minimised"})");
    EXPECT_EQ(call("set_autostart", R"({"enabled":false})")->reply.data,
              R"({"enabled":false,"registered":"","current":"\"/opt/zorvik/zorvik-ui\" --minimised"})");
}

TEST_F(SurfaceTest, TheFirstRunSwitchesStartWithTheDesktopOnOnce) {
    SurfacePaths p = surface->paths();
    p.first_run = dir / "Zorvik" / "first-run";
    apply_first_run_autostart(p, fs::path("/opt/zorvik/zorvik-ui"));
    EXPECT_TRUE(read_autostart_status(p.autostart, fs::path("/opt/zorvik/zorvik-ui")).enabled);
    EXPECT_EQ(call("set_autostart", R"({"enabled":false})")->reply.data.substr(0, 16), R"({"enabled":false)");
    apply_first_run_autostart(p, fs::path("/opt/zorvik/zorvik-ui"));  // not the first run any more
    EXPECT_FALSE(read_autostart_status(p.autostart, fs::path("/opt/zorvik/zorvik-ui")).enabled);
}

TEST_F(SurfaceTest, RecordingPathsAreGuardedAfterResolution) {
    fs::create_directories(dir / "data" / "captures");
    fs::create_directories(dir / "elsewhere");
    std::ofstream(dir / "data" / "captures" / "a.png") << "x";
    std::ofstream(dir / "elsewhere" / "b.png") << "x";
    fs::create_symlink(dir / "elsewhere" / "b.png", dir / "data" / "captures" / "link.png");
    EXPECT_TRUE(
        guard_recordings_path(dir / "data", (dir / "data" / "captures" / ".." / "captures" / "a.png").string()));
    auto out = guard_recordings_path(dir / "data", (dir / "data" / "captures" / "link.png").string());
    ASSERT_FALSE(out);
    EXPECT_NE(out.error().find("refused:"), std::string::npos);
    auto missing = guard_recordings_path(dir / "data", "/no/such.png");
    EXPECT_NE(missing.error().find("no such capture: /no/such.png ("), std::string::npos);
    auto reopen =
        call("capture_reopen", fmt::format(R"({{"path":"{}"}})", (dir / "data" / "captures" / "a.png").string()));
    EXPECT_NE(reopen->reply.data.find("no sidecar for "), std::string::npos) << reopen->reply.data;
}

TEST(Sidecar, AHugePictureIsRefusedBeforeItsPixelsAreAllocated) {
    // A PNG header claiming 100000 x 100000 pixels.
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\x01\x86\xa0\0\x01\x86\xa0\x08\x06\0\0\0", 29);
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 12; i < 29; ++i) {
        crc ^= static_cast<unsigned char>(png[i]);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    for (int s = 24; s >= 0; s -= 8) png += static_cast<char>((crc >> s) & 0xFF);
    png += std::string("\0\0\0\0IDAT\x35\xaf\x06\x1e", 12);  // an empty data chunk ends the header
    auto r = png_size(png);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("too large"), std::string::npos) << r.error();
}

TEST(Sidecar, ChecksInOrder) {
    EXPECT_EQ(parse_capture_sidecar("nope").error().substr(0, 9), "not JSON:");
    EXPECT_EQ(parse_capture_sidecar(R"({"v":2})").error(), "unsupported sidecar version");
    EXPECT_EQ(parse_capture_sidecar(R"({"v":1})").error(), "no base image in the sidecar");
    EXPECT_EQ(parse_capture_sidecar(R"({"v":1,"base":"***"})").error().substr(0, 23), "bad base image payload:");
    EXPECT_EQ(parse_capture_sidecar(R"({"v":1,"base":"QUJDRA=="})").error(), "the sidecar's base image is not a PNG");
    EXPECT_EQ(parse_capture_sidecar(R"({"v":1,"base":"iVBORw=="})").error(), "no annotation list in the sidecar");
    auto ok = parse_capture_sidecar(R"({"v":1,"base":"iVBORw==","annotations":[]})");
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->annotations.as_array()->empty());
}

TEST(Permissions, PluginCommandsFollowTheWindowsSets) {
    struct Case {
        const char* window;
        const char* command;
        bool allowed;
    };
    const Case cases[] = {
        {"hud", "plugin:event|listen", true},
        {"hud", "plugin:event|emit", true},
        {"hud", "plugin:app|version", false},
        {"main", "plugin:app|version", true},
        {"notice", "plugin:window|inner_size", true},
        {"notice", "plugin:window|start_dragging", false},
        {"scratchpad", "plugin:window|start_dragging", true},
        {"scratchpad", "plugin:window|inner_size", false},
        {"main", "plugin:opener|open_url", true},
        {"capture", "plugin:opener|open_url", false},
        {"main", "plugin:opener|open_path", false},
        {"main", "plugin:process|restart", true},
        {"usage", "plugin:process|exit", false},
        {"main", "plugin:updater|check", true},
        {"toolbar", "plugin:updater|check", false},
        {"stranger", "plugin:event|listen", false},
        {"main", "core_ready", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plugin_allowed(c.window, c.command), c.allowed) << c.window << " " << c.command;
    EXPECT_TRUE(opener_url_allowed("https://example.org"));
    EXPECT_TRUE(opener_url_allowed("mailto:a@b"));
    EXPECT_FALSE(opener_url_allowed("file:///etc/passwd"));
}

TEST(AppConfig, OriginsAndAssetScope) {
    EXPECT_TRUE(is_bundle_origin("zorvik://localhost/index.html#hud"));
    EXPECT_FALSE(is_bundle_origin("zorvik://localhost.evil/index.html"));
    EXPECT_FALSE(is_bundle_origin("https://localhost/index.html"));
    EXPECT_EQ(bundle_path("zorvik://localhost/assets/a%20b.js?x#y"), "/assets/a b.js");
    ASSERT_EQ(declared_windows().size(), 3u);
    EXPECT_EQ(declared_windows()[1].page, "index.html#hud");
    EXPECT_FALSE(declared_windows()[1].visible);

    auto home = fs::temp_directory_path() / ("asset-home-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / ".zorvik" / "icons" / "deep");
    std::ofstream(home / ".zorvik" / "icons" / "deep" / "i.png") << "png";
    std::ofstream(home / "secret.txt") << "no";
    fs::create_symlink(home / "secret.txt", home / ".zorvik" / "escape.png");
    EXPECT_TRUE(resolve_asset(home, (home / ".zorvik" / "icons" / "deep" / "i.png").string()));
    EXPECT_FALSE(resolve_asset(home, (home / ".zorvik" / ".." / "secret.txt").string()));
    EXPECT_FALSE(resolve_asset(home, (home / ".zorvik" / "escape.png").string()));
    EXPECT_FALSE(resolve_asset(home, (home / "secret.txt").string()));
    EXPECT_EQ(asset_request_path("asset://localhost/%2Fhome%2Fa.png"), "/home/a.png");
    fs::remove_all(home);
}

TEST(Responder, AnswersOnceAndATaskThatDiesStillSettlesThePromise) {
    std::vector<Reply> got;
    {
        Responder r([&](Reply x) { got.push_back(std::move(x)); });
        Responder copy = r;
        copy(Reply::null());
        r(Reply::error("late"));
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data, "null");
    got.clear();
    {
        Responder dropped([&](Reply x) { got.push_back(std::move(x)); });
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0].ok());
}

namespace {
std::string path_arg(const fs::path& p) { return fmt::format(R"({{"path":{}}})", json_quoted(p.string())); }
}  // namespace

// The media commands judge the resolved path by its folder and its type, and act on (and name)
// the resolved path; this fake desktop opens nothing, so an accepted path ends in "could not
// open" with the desktop's reason.
TEST_F(SurfaceTest, MediaCommandsCheckTheFileTypeAndNameTheResolvedPath) {
    const fs::path data = dir / "data";
    for (const char* sub : {"recordings", "screenshots"}) fs::create_directories(data / sub);
    for (const char* f :
         {"recordings/a.mp4", "recordings/B.MP4", "recordings/a.wav", "recordings/a.transcript.jsonl",
          "recordings/b.transcript.MD", "recordings/a.notes.json", "recordings/notes.txt", "screenshots/s.Png"})
        std::ofstream(data / f) << "x";
    const auto real = [&](const char* f) { return fs::canonical(data / f).string(); };
    const auto opened = [&](const char* f) {
        return fmt::format("could not open {}: opening files is not available on this desktop", real(f));
    };
    const auto refused = [&](const char* f, const char* what) {
        return fmt::format("refused: {} is not {}", (data / f).string(), what);
    };
    struct Case {
        const char* command;
        const char* file;
        std::string reply;
    };
    const Case cases[] = {
        {"open_recording", "recordings/a.mp4", opened("recordings/a.mp4")},
        {"open_recording", "recordings/B.MP4", opened("recordings/B.MP4")},
        {"open_recording", "screenshots/s.Png", opened("screenshots/s.Png")},
        {"reveal_recording", "recordings/a.mp4",
         fmt::format("could not show {}: the file manager is not available on this desktop", real("recordings/a.mp4"))},
        // The transcript track is not a recording; nor is the folder itself, which passes the
        // folder guard as lying inside itself.
        {"open_recording", "recordings/a.wav", refused("recordings/a.wav", "a recording or a screenshot")},
        {"reveal_recording", "recordings/a.wav", refused("recordings/a.wav", "a recording or a screenshot")},
        {"open_recording", "recordings", refused("recordings", "a recording or a screenshot")},
        {"open_transcript", "recordings/a.transcript.jsonl", opened("recordings/a.transcript.jsonl")},
        {"open_transcript", "recordings/b.transcript.MD", opened("recordings/b.transcript.MD")},
        {"open_transcript", "recordings/notes.txt", refused("recordings/notes.txt", "a transcript")},
        {"open_transcript", "recordings/a.notes.json", refused("recordings/a.notes.json", "a transcript")},
    };
    for (const auto& c : cases) {
        auto a = call(c.command, path_arg(data / c.file));
        ASSERT_TRUE(a) << c.command << " " << c.file;
        EXPECT_EQ(a->reply.data, c.reply) << c.command << " " << c.file;
        EXPECT_FALSE(a->reply.ok());
    }
    // A recording with no transcript sends an empty path.
    EXPECT_TRUE(call("open_transcript", R"({"path":""})")->reply.data.starts_with("no such capture:  ("));
}

// "Open recordings" opens the recordings folder, made when missing; no captures folder appears.
TEST_F(SurfaceTest, TheFolderCommandsOpenTheRecordingsAndScreenshotsFolders) {
    const fs::path data = dir / "data";
    ASSERT_FALSE(fs::exists(data));
    for (auto [command, folder] :
         {std::pair{"open_captures_dir", "recordings"}, std::pair{"open_screenshots_dir", "screenshots"}}) {
        auto a = call(command);
        ASSERT_TRUE(a) << command;
        EXPECT_EQ(a->reply.data, fmt::format("could not open {}: opening files is not available on this desktop",
                                             (data / folder).string()));
        EXPECT_TRUE(fs::is_directory(data / folder)) << command;
        EXPECT_EQ(facilities->calls().back(), "open_path " + (data / folder).string());
    }
    EXPECT_FALSE(fs::exists(data / "captures"));
}

// dictadd_start opens the quick-add card as the engine's dictionary mode does: made hidden and
// shown at the pointer, then shown again there and announced.
TEST_F(SurfaceTest, QuickAddOpensTheCardAtThePointer) {
    windows->set_pointer(Point{300, 200});
    ASSERT_TRUE(call("dictadd_start")->reply.ok());
    auto card = windows->window("dictadd");
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->visible);
    EXPECT_TRUE(card->focused);
    EXPECT_EQ(desktop->calls().back(), "place_dictadd_window 300,200");
    EXPECT_TRUE(pages->payloads("dictadd://shown").empty());
    windows->set_pointer(Point{50, 60});
    ASSERT_TRUE(call("dictadd_close")->reply.ok());
    ASSERT_TRUE(call("dictadd_start")->reply.ok());
    EXPECT_TRUE(windows->visible("dictadd"));
    EXPECT_EQ(desktop->calls().back(), "place_dictadd_window 50,60");
    EXPECT_EQ(pages->payloads("dictadd://shown"), std::vector<std::string>{"null"});
}
