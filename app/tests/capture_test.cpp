// Region capture without a display: the grab over fake monitors (screen order, the active
// screen, failures, pickable windows), the switch between screens with its wait and re-grab,
// saving, copying and reopening captures.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "capture/grab.h"
#include "command_table/feature_states.h"
#include "fake_desktop_actions.h"
#include "fake_page_events.h"
#include "fake_surface_facilities.h"
#include "fake_screen_grab.h"
#include "fake_window_host.h"
#include "engine_link/core.h"
#include "capture/capture_files.h"
#include "surface/surface.h"
#include "zorvik/common/base64.h"
#include "zorvik/common/fs.h"
#include "zorvik/platform/image_file.h"
#include "zorvik/test_support/env.h"

using namespace zorvik;
using namespace zorvik::shell;
using platform::GrabMonitor;
using platform::GrabWindow;
using platform::fake::FakeScreenGrab;
using platform::fake::solid_image;
namespace fs = std::filesystem;

namespace {

// Monitors given as {id, x, y, w, h, primary}; each gets a solid image of its own shade.
void lay_out(FakeScreenGrab& g, std::vector<GrabMonitor> ms, std::vector<std::uint32_t> failing = {}) {
    g.monitor_list = ms;
    for (const auto& m : ms)
        if (std::find(failing.begin(), failing.end(), m.id) == failing.end())
            g.images[m.id] = solid_image(static_cast<int>(m.width), static_cast<int>(m.height),
                                         static_cast<std::uint8_t>(m.id * 20), 0, 0);
}

GrabMonitor mon(std::uint32_t id, std::int32_t x, std::int32_t y, bool primary = false) {
    return GrabMonitor{id, x, y, 8, 6, 1, primary};
}

TEST(Grab, OrdersScreensAndChoosesTheActiveOne) {
    struct Case {
        const char* what;
        std::vector<GrabMonitor> monitors;
        std::vector<std::uint32_t> failing;
        std::optional<Point> pointer;
        std::vector<std::uint32_t> order;  // ids in screen order
        std::uint32_t active_id;
    };
    const std::vector<Case> cases{
        {"the left one first whatever the listing order",
         {mon(1, 8, 0), mon(2, 0, 0, true)},
         {},
         Point{9, 1},
         {2, 1},
         1},
        {"equal x is decided by y, then by id",
         {mon(5, 0, 6), mon(4, 0, 0), mon(3, 0, 0)},
         {},
         Point{0, 7},
         {3, 4, 5},
         5},
        {"the pointer on a monitor that failed: the last primary",
         {mon(1, 0, 0, true), mon(2, 8, 0), mon(3, 16, 0, true)},
         {2},
         Point{9, 1},
         {1, 3},
         3},
        {"no primary and no pointer: screen 0", {mon(7, 8, 0), mon(6, 0, 0)}, {}, std::nullopt, {6, 7}, 6},
        {"the pointer off every monitor", {mon(1, 0, 0), mon(2, 8, 0, true)}, {}, Point{-50, -50}, {1, 2}, 2},
    };
    for (const auto& c : cases) {
        FakeScreenGrab g;
        lay_out(g, c.monitors, c.failing);
        auto r = grab_screens(g, c.pointer, 0);
        ASSERT_TRUE(r) << c.what << ": " << r.error();
        std::vector<std::uint32_t> order;
        for (const auto& f : r->capture.frames) order.push_back(f.monitor_id);
        EXPECT_EQ(order, c.order) << c.what;
        const auto& active = r->capture.frames[r->capture.index];
        EXPECT_EQ(active.monitor_id, c.active_id) << c.what;
        // Only the active screen is encoded now; the rest wait for the background encoder.
        for (std::size_t i = 0; i < r->capture.frames.size(); ++i)
            EXPECT_EQ(r->capture.frames[i].png.has_value(), i == r->capture.index) << c.what;
        EXPECT_EQ(r->rest.size(), order.size() - 1) << c.what;
        auto decoded = platform::decode_png(*active.png);
        ASSERT_TRUE(decoded) << c.what;
        EXPECT_EQ(decoded->rgba, g.images[c.active_id].rgba) << c.what;
    }
}

TEST(Grab, FailuresNameEveryScreen) {
    FakeScreenGrab g;
    lay_out(g, {mon(1, 0, 0), mon(2, 8, 0)}, {1, 2});
    EXPECT_EQ(grab_screens(g, std::nullopt, 0).error(),
              "could not capture any screen: cannot read monitor 1; cannot read monitor 2");
    g.monitor_list.clear();
    EXPECT_EQ(grab_screens(g, std::nullopt, 0).error(), "no screens");
    g.list_error = "RandR is missing";
    EXPECT_EQ(grab_screens(g, std::nullopt, 0).error(), "could not list the screens: RandR is missing");
}

TEST(Grab, PickableWindowsAreClippedPerMonitorTopmostFirst) {
    const std::vector<GrabWindow> all{
        {"straddles", 1800, 100, 300, 200, 10, true, false, false, false},
        {"", 50, 60, 100, 80, 11, true, false, true, false},  // untitled, maximised
        {"minimised", 0, 0, 50, 50, 12, true, true, false, false},
        {"tool", 0, 0, 50, 50, 13, true, false, false, true},
        {"own", 0, 0, 50, 50, 99, true, false, false, false},
        {"unmapped", 0, 0, 50, 50, 14, false, false, false, false},
        {"elsewhere", 5000, 0, 50, 50, 15, true, false, false, false},
    };
    const auto left = pickable_windows(all, Rect{0, 0, 1920, 1080}, 99);
    const std::vector<FrameWindow> want_left{{1800, 100, 120, 200, "straddles", false}, {50, 60, 100, 80, "", true}};
    EXPECT_EQ(left, want_left);
    const auto right = pickable_windows(all, Rect{1920, 0, 1280, 1024}, 99);
    const std::vector<FrameWindow> want_right{{0, 100, 180, 200, "straddles", false}};
    EXPECT_EQ(right, want_right);
}

struct TestFacilities : FakeSurfaceFacilities {
    std::vector<std::string> pngs;
    Status copy_png(std::string_view png) override {
        pngs.emplace_back(png);
        return {};
    }
    Result<std::vector<Monitor>> monitors() override {
        return std::vector<Monitor>{{Rect{0, 0, 1600, 900}, 1, 4, false}, {Rect{1600, 0, 1920, 1080}, 1.5, 9, true}};
    }
};

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = tmp.path();
        windows = std::make_shared<FakeWindowHost>();
        windows->add("main");
        pages = std::make_shared<FakePageEvents>();
        desktop = std::make_shared<FakeDesktopActions>(windows.get());
        AppServices s;
        s.pages = pages;
        s.windows = windows;
        s.set_desktop(desktop);
        s.clock = clock;
        s.core_log = dir / "core.log";
        app = App::create(std::move(s));
        register_feature_states(*app);
        facilities = std::make_shared<TestFacilities>();
        surface = std::make_shared<Surface>(app, facilities,
                                            SurfacePaths{dir / "prefs.json", dir / "autostart", dir / "data"});
    }

    Reply call(std::string_view name, std::string_view args = "{}") {
        auto body = json::parse(args);
        EXPECT_TRUE(body.has_value()) << args;
        auto p = std::make_shared<std::promise<Reply>>();
        auto fut = p->get_future();
        Responder r([p](Reply reply) { p->set_value(std::move(reply)); });
        EXPECT_TRUE(surface->invoke(Call{std::string(name), *body, "capture", r}));
        if (fut.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << name << " never answered";
            return Reply::error("no answer");
        }
        return fut.get();
    }

    // A grab of two monitors side by side, the right one under the pointer.
    void grab_two() {
        lay_out(grab, {GrabMonitor{2, 1920, 0, 32, 24, 1, false}, GrabMonitor{1, 0, 0, 40, 30, 2, true}});
        auto g = grab_screens(grab, Point{1930, 5}, 0);
        ASSERT_TRUE(g);
        rest = std::move(g->rest);
        g->rest.clear();
        store_and_present(app, std::move(*g), true);
    }

    std::string saved_png() {
        auto png = platform::encode_png(solid_image(3, 2, 1, 2, 3));
        return *png;
    }

    zorvik::test_support::TempDir tmp{"capture"};
    fs::path dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeWindowHost> windows;
    std::shared_ptr<FakePageEvents> pages;
    std::shared_ptr<FakeDesktopActions> desktop;
    std::shared_ptr<App> app;
    std::shared_ptr<TestFacilities> facilities;
    std::shared_ptr<Surface> surface;
    FakeScreenGrab grab;
    std::vector<std::pair<std::uint32_t, platform::Image>> rest;
};

TEST_F(CaptureTest, AGrabIsPresentedOverTheActiveScreenAndDescribedToThePage) {
    grab_two();
    EXPECT_TRUE(desktop->wait_for_call("present_capture_window 1920,0 32x24 false"));
    const auto meta = call("capture_frame_meta");
    EXPECT_EQ(
        meta.data,
        R"({"width":32,"height":24,"scale":1,"windows":[],"monitors":[{"index":0,"width":40,"height":30,"primary":true},)"
        R"({"index":1,"width":32,"height":24,"primary":false}],"active":1,"quick":true,"record":false})");
    EXPECT_EQ(call("capture_frame_png").kind, Reply::Kind::Bytes);
    // The window exists now: the next grab tells its page to reload.
    windows->add("capture");
    grab_two();
    EXPECT_FALSE(pages->wait_for_payload("capture://frame", "null").empty());
    EXPECT_EQ(app->states().get<CaptureState>()->seq.load(), 2u);
    call("capture_done");
    EXPECT_EQ(call("capture_frame_meta").data, "no frame \u2014 the grab was cancelled");
    EXPECT_EQ(call("capture_frame_png").data, "no frame \u2014 the grab was cancelled");
}

TEST_F(CaptureTest, SwitchingScreensWaitsThenGrabsTheMonitorAgain) {
    grab_two();
    EXPECT_EQ(call("capture_frame_meta", R"({"switchTo":2})").data, "no such screen");
    EXPECT_EQ(call("capture_frame_meta", R"({"switchTo":1})").data.find(R"("active":1)") != std::string::npos, true);

    desktop->regrab = [](std::uint32_t) -> std::expected<Regrabbed, std::string> {
        return Regrabbed{"\x89PNG-again", 44, 33};
    };
    auto waiting = std::async(std::launch::async, [&] { return call("capture_frame_meta", R"({"switchTo":0})"); });
    ASSERT_TRUE(clock->wait_for_sleepers(1));
    clock->advance(std::chrono::milliseconds(2990));  // still within the wait
    ASSERT_TRUE(clock->wait_for_sleepers(1));
    const auto before = desktop->calls();
    EXPECT_EQ(std::count(before.begin(), before.end(), "regrab_screen 1"), 0);
    clock->advance(std::chrono::milliseconds(20));
    const auto meta = waiting.get();
    EXPECT_NE(meta.data.find(R"({"width":44,"height":33,"scale":2,)"), std::string::npos) << meta.data;
    EXPECT_NE(meta.data.find(R"("active":0)"), std::string::npos);
    EXPECT_EQ(call("capture_frame_png").data, "\x89PNG-again");

    // A monitor unplugged while pending; a frame ended while a switch waits.
    grab_two();
    desktop->regrab = [](std::uint32_t) -> std::expected<Regrabbed, std::string> {
        return std::unexpected(std::string("that screen is no longer connected"));
    };
    auto gone = std::async(std::launch::async, [&] { return call("capture_frame_meta", R"({"switchTo":0})"); });
    ASSERT_TRUE(clock->wait_for_sleepers(1));
    clock->advance(std::chrono::seconds(4));
    EXPECT_EQ(gone.get().data, "that screen is no longer connected");
    auto ended = std::async(std::launch::async, [&] { return call("capture_frame_meta", R"({"switchTo":0})"); });
    ASSERT_TRUE(clock->wait_for_sleepers(1));
    call("capture_done");
    clock->advance(std::chrono::milliseconds(20));
    EXPECT_EQ(ended.get().data, "no frame \u2014 the grab was cancelled");
}

TEST_F(CaptureTest, SavesNameScreenshotsBySecondAndKeepTheSidecar) {
    const auto png64 = base64_encode(saved_png());
    const auto sidecar = fmt::format(
        R"({{"v":1,"base":"{}","annotations":[{{"kind":"step","x":1,"y":2,"n":1,"color":"#e5484d","r":18}}]}})", png64);
    const fs::path shots = dir / "data" / "screenshots";
    struct Case {
        std::optional<std::string> sidecar;
        std::string file;
        std::optional<std::string> log;  // the sidecar's complaint
    };
    const std::vector<Case> cases{
        {std::nullopt, "2025-03-04T09-05-07.png", std::nullopt},
        {sidecar, "2025-03-04T09-05-07-1.png", std::nullopt},
        {R"({"v":2,"base":"x","annotations":[]})", "2025-03-04T09-05-07-2.png", "unsupported sidecar version"},
        {fmt::format(R"({{"v":1.0,"base":"{}","annotations":[]}})", png64), "2025-03-04T09-05-07-3.png",
         "unsupported sidecar version"},
    };
    for (const auto& c : cases) {
        pages->clear();
        auto r = capture_save(*surface, png64, c.sidecar, "2025-03-04T09-05-07");
        ASSERT_EQ(r.kind, Reply::Kind::Json) << r.data;
        EXPECT_EQ(r.data, "\"" + (shots / c.file).string() + "\"");
        EXPECT_EQ(*read_file(shots / c.file), saved_png());
        auto side = (shots / c.file).replace_extension("json");
        EXPECT_EQ(fs::exists(side), c.sidecar && !c.log) << c.file;
        if (c.sidecar && !c.log) { EXPECT_EQ(*read_file(side), *c.sidecar); }
        auto logs = pages->payloads("core://log");
        std::string sidecar_log;
        for (const auto& l : logs)
            if (l.find("sidecar") != std::string::npos) sidecar_log = l;
        if (c.log) {
            EXPECT_NE(
                sidecar_log.find(fmt::format("capture: could not write the sidecar {}: {}", side.string(), *c.log)),
                std::string::npos)
                << sidecar_log;
        } else {
            EXPECT_EQ(sidecar_log, "") << c.file;
        }
        // No engine runs: the save stands, and says it could not announce itself.
        EXPECT_FALSE(pages->wait_for_payload("core://log", "capture: could not announce the save:").empty());
    }
    EXPECT_EQ(capture_save(*surface, "@@", std::nullopt, "s").data.rfind("bad image payload: ", 0), 0u);
    EXPECT_EQ(capture_save(*surface, base64_encode("\xff\xd8\xff\xe0 a jpeg"), std::nullopt, "s").data,
              "payload is not a PNG");
}

TEST_F(CaptureTest, InFreeModeSavesAreNumberedReferencesWithoutSidecars) {
    const fs::path assets = dir / "assets";
    **app->engine_link().assets_dir.lock() = assets.string();
    struct Case {
        std::vector<std::string> present;
        std::string next;
    };
    const std::vector<Case> cases{{{}, "ref-1.png"},
                                  {{"ref-1.png", "ref-7.png", "ref-x.png", "notes.png"}, "ref-8.png"},
                                  {{"ref-007.png"}, "ref-8.png"},
                                  {{"ref-+12.png", "ref-99999999999.png"}, "ref-13.png"}};
    for (const auto& c : cases) {
        fs::remove_all(assets);
        fs::create_directories(assets);
        for (const auto& f : c.present) std::ofstream(assets / f) << "x";
        EXPECT_EQ(next_reference_name(assets), c.next);
    }
    fs::remove_all(assets);
    auto r = capture_save(*surface, base64_encode(saved_png()), R"({"v":1,"base":"","annotations":[]})", "stamp");
    EXPECT_EQ(r.data, "\"" + (assets / "ref-1.png").string() + "\"");
    EXPECT_FALSE(fs::exists(assets / "ref-1.json"));
    EXPECT_FALSE(pages->wait_for_payload("core://log", "capture: could not register the reference:").empty());
}

TEST_F(CaptureTest, ASavedAnnotatedCaptureReopensAsItWasSaved) {
    const auto base = saved_png();
    const std::string annotations =
        R"([{"kind":"arrow","box":{"x1":0.5,"y1":1,"x2":2,"y2":1.25},"color":"#0091ff","width":6},{"kind":"text","x":1,"y":1,"text":"a\nb","color":"#ffffff","size":32}])";
    const auto sidecar = fmt::format(R"({{"v":1,"base":"{}","annotations":{}}})", base64_encode(base), annotations);
    auto saved = capture_save(*surface, base64_encode(base), sidecar, "2025-03-04T09-05-07");
    ASSERT_EQ(saved.kind, Reply::Kind::Json) << saved.data;
    const auto path = saved.data.substr(1, saved.data.size() - 2);
    EXPECT_EQ(call("capture_reopen", fmt::format(R"({{"path":"{}"}})", path)).data, "null");
    // Shown on the primary monitor, whatever monitor it came from.
    EXPECT_TRUE(desktop->wait_for_call("present_capture_window 1600,0 1920x1080 false"));
    const auto meta = call("capture_frame_meta");
    EXPECT_EQ(
        meta.data,
        fmt::format(
            R"({{"width":3,"height":2,"scale":1.5,"windows":[],"monitors":[{{"index":0,"width":1920,"height":1080,"primary":true}}],"active":0,"quick":false,"record":false,"annotations":{}}})",
            annotations));
    EXPECT_EQ(call("capture_frame_png").data, base);
    // A quick capture has no sidecar to reopen.
    auto quick = capture_save(*surface, base64_encode(base), std::nullopt, "2025-03-04T09-05-07");
    const auto qpath = quick.data.substr(1, quick.data.size() - 2);
    EXPECT_EQ(call("capture_reopen", fmt::format(R"({{"path":"{}"}})", qpath)).data.rfind("no sidecar for " + qpath, 0),
              0u);
}

TEST_F(CaptureTest, CopyHandsTheDecodablePngToTheClipboard) {
    EXPECT_EQ(call("capture_copy", fmt::format(R"({{"pngBase64":"{}"}})", base64_encode(saved_png()))).data, "null");
    EXPECT_EQ(facilities->pngs, std::vector<std::string>{saved_png()});
    EXPECT_EQ(call("capture_copy", fmt::format(R"({{"pngBase64":"{}"}})", base64_encode("\xff\xd8\xff\xe0 jpeg")))
                  .data.rfind("could not decode the image: ", 0),
              0u);
    EXPECT_EQ(facilities->pngs.size(), 1u);
}

}  // namespace
