// The engine event router fed line by line: the reaction for every kind, the forwarding as
// "core://event", and the heads-up display's timings on a manual clock.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "engine_link/core.h"
#include "engine_link/router.h"
#include "fake_process.h"
#include "support/shell_fixture.h"
#include "shell/json_text.h"
#include "zorvik/common/fs.h"

using namespace std::chrono_literals;

namespace zorvik::shell::test {
namespace {

class Router : public ShellTest {
public:
    void SetUp() override {
        ShellTest::SetUp();
        use_manual_clock = true;
        windows->add("hud", Rect{500, 700, 300, 80});
        windows->add("toolbar");
        windows->set_pointer(Point{10, 10});
    }
    void feed(const std::string& line) { route_core_line(app(), line); }
    std::vector<std::string> events() const { return pages->payloads("core://event"); }
    std::vector<std::string> logs() const { return pages->payloads("core://log"); }
    std::vector<std::string> hud_ops() const { return windows->ops_on("hud"); }
    // Lets short-lived threads that are not waiting on the clock finish their step.
    static void settle() { std::this_thread::sleep_for(50ms); }
};

// ---- reading and forwarding ----

// Every golden line of the engine's event contract reaches the pages as itself, and every kind
// the shell reacts to is a kind of that contract.
TEST_F(Router, ContractEventsAreForwardedAndEveryReactedKindIsInTheContract) {
    namespace fs = std::filesystem;
    std::set<std::string> kinds;
    std::vector<std::string> lines;
    for (const auto& entry : fs::directory_iterator(fs::path(ZORVIK_SOURCE_DIR) / "contract" / "events")) {
        if (entry.path().extension() != ".jsonl") continue;
        kinds.insert(entry.path().stem().string());
        auto text = zorvik::read_file(entry.path());
        ASSERT_TRUE(text) << entry.path();
        std::istringstream in(*text);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) lines.push_back(line);
    }
    for (std::string_view kind : reacted_event_kinds()) EXPECT_TRUE(kinds.contains(std::string(kind))) << kind;
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
        pages->clear();
        feed(line);
        ASSERT_EQ(events().size(), 1u) << line;
        auto parsed = json::parse(line);
        ASSERT_TRUE(parsed) << line;
        EXPECT_EQ(events()[0], json_text(*parsed));
    }
}

TEST_F(Router, ALineThatIsNotJsonIsLoggedAndDropped) {
    feed("hello");
    ASSERT_EQ(logs().size(), 1u);
    EXPECT_TRUE(logs()[0].starts_with(R"("core: unparseable stdout \"hello\" ()")) << logs()[0];
    EXPECT_TRUE(logs()[0].ends_with(")\"")) << logs()[0];
    EXPECT_TRUE(events().empty());
}

TEST_F(Router, AnEmptyLineDoesNotParse) {
    feed("");
    ASSERT_EQ(logs().size(), 1u);
    EXPECT_TRUE(logs()[0].starts_with(R"("core: unparseable stdout \"\" ()"));
    EXPECT_TRUE(events().empty());
}

TEST_F(Router, ValuesWithoutAKindAreForwardedWithoutReaction) {
    feed("42");
    feed(R"({"a":1})");
    feed(R"({"type":7})");
    feed(R"( {"type":"transcript","text":"hi"} )");
    EXPECT_EQ(events(),
              (std::vector<std::string>{"42", R"({"a":1})", R"({"type":7})", R"({"type":"transcript","text":"hi"})"}));
    EXPECT_TRUE(desktop->calls().empty());
    EXPECT_TRUE(windows->ops().empty());
    EXPECT_TRUE(logs().empty());
}

TEST_F(Router, ReadyIsKeptForLatePages) {
    feed(R"({"type":"ready","version":"1.2.3","models":[]})");
    auto ready = core_ready(app()->engine_link());
    ASSERT_TRUE(ready);
    EXPECT_EQ(*ready->find_last("version")->as_string(), "1.2.3");
    EXPECT_EQ(events().size(), 1u);
}

TEST_F(Router, ReadyIsSkippedWhenItsLockIsPoisoned) {
    app()->engine_link().ready.poison();
    feed(R"({"type":"ready"})");
    EXPECT_EQ(events().size(), 1u);
}

// ---- the display's policy ----

TEST_F(Router, BusyShowsTheDisplayAndIdleHidesItAtOnce) {
    feed(R"({"type":"state","state":"listening"})");
    EXPECT_TRUE(windows->visible("hud"));
    EXPECT_TRUE(app()->engine_link().busy.load());
    feed(R"({"type":"state","state":"idle"})");
    EXPECT_FALSE(windows->visible("hud"));
    EXPECT_FALSE(app()->engine_link().busy.load());
    EXPECT_EQ(hud_ops(), (std::vector<std::string>{"show", "hide"}));
    EXPECT_EQ(desktop->calls(),
              (std::vector<std::string>{"set_tray_state listening", "place_hud", "set_tray_state idle"}));
    EXPECT_EQ(app()->engine_link().hud_epoch.load(), 2u);
}

TEST_F(Router, UnknownStatesAreBusy) {
    for (const char* s : {"processing", "hands_free", "hands_free_finishing", "free", "dreaming"}) {
        feed(std::string(R"({"type":"state","state":")") + s + "\"}");
        EXPECT_TRUE(app()->engine_link().busy.load()) << s;
    }
}

TEST_F(Router, AStateThatIsNotTextIsIgnored) {
    feed(R"({"type":"state","state":3})");
    feed(R"({"type":"state"})");
    EXPECT_TRUE(desktop->calls().empty());
    EXPECT_EQ(events().size(), 2u);
}

TEST_F(Router, WithoutTheDisplayWindowOnlyTheTrayFollows) {
    AppServices s;
    auto bare = std::make_shared<FakeWindowHost>();
    s.pages = pages;
    s.windows = bare;
    s.set_desktop(desktop);
    s.clock = clock;
    s.core_log = core_log();
    auto a = App::create(std::move(s));
    route_core_line(a, R"({"type":"state","state":"listening"})");
    EXPECT_EQ(desktop->calls(), std::vector<std::string>{"set_tray_state listening"});
    EXPECT_FALSE(a->engine_link().busy.load());
    EXPECT_EQ(a->engine_link().hud_epoch.load(), 0u);
}

TEST_F(Router, WithoutANativeHandleTheDecisionCountsButNothingMoves) {
    windows->add("hud", Rect{}, false);
    feed(R"({"type":"state","state":"listening"})");
    EXPECT_TRUE(app()->engine_link().busy.load());
    EXPECT_EQ(app()->engine_link().hud_epoch.load(), 1u);
    EXPECT_TRUE(hud_ops().empty());
}

TEST_F(Router, ACancelledUtteranceHidesAtOnce) {
    feed(R"({"type":"state","state":"listening"})");
    feed(R"({"type":"discarded","reason":"cancelled"})");
    feed(R"({"type":"state","state":"idle"})");
    EXPECT_FALSE(windows->visible("hud"));
}

TEST_F(Router, NoSpeechKeepsTheReceiptUpForFourSeconds) {
    feed(R"({"type":"state","state":"listening"})");
    feed(R"({"type":"discarded","reason":"no_speech"})");
    feed(R"({"type":"state","state":"idle"})");
    EXPECT_TRUE(windows->visible("hud"));
    ASSERT_TRUE(clock->wait_for_sleepers(1));
    clock->advance(3999ms);
    settle();
    EXPECT_TRUE(windows->visible("hud"));
    clock->advance(1ms);
    ASSERT_TRUE(windows->wait_for_op("hide hud"));
    EXPECT_FALSE(windows->visible("hud"));
}

TEST_F(Router, EveryReceiptReasonCounts) {
    for (const char* line :
         {R"({"type":"discarded","reason":"too_short"})", R"({"type":"discarded","reason":"disabled_app"})",
          R"({"type":"insert_blocked","reason":"anything"})", R"({"type":"insert_blocked"})"}) {
        feed(line);
        auto slot = app()->engine_link().receipt_at.lock();
        ASSERT_TRUE(slot);
        EXPECT_TRUE(slot->operator*().has_value()) << line;
        (*slot)->reset();
    }
    feed(R"({"type":"discarded"})");
    feed(R"({"type":"discarded","reason":"cancelled"})");
    auto slot = app()->engine_link().receipt_at.lock();
    EXPECT_FALSE((*slot)->has_value());
}

TEST_F(Router, AnOldReceiptHidesAtOnce) {
    feed(R"({"type":"state","state":"processing"})");
    feed(R"({"type":"insert_blocked","reason":"secure_field"})");
    clock->advance(1001ms);
    feed(R"({"type":"state","state":"idle"})");
    EXPECT_FALSE(windows->visible("hud"));
}

TEST_F(Router, ANewStateCancelsThePendingHide) {
    feed(R"({"type":"state","state":"listening"})");
    feed(R"({"type":"discarded","reason":"no_speech"})");
    feed(R"({"type":"state","state":"idle"})");
    ASSERT_TRUE(clock->wait_for_sleepers(1));
    feed(R"({"type":"state","state":"listening"})");
    clock->advance(5s);
    settle();
    EXPECT_TRUE(windows->visible("hud"));
    EXPECT_EQ(hud_ops(), (std::vector<std::string>{"show", "show"}));
}

TEST_F(Router, ThePointerOnTheDisplayHoldsItUpToThirtySeconds) {
    windows->set_pointer(Point{600, 720});
    feed(R"({"type":"state","state":"listening"})");
    feed(R"({"type":"discarded","reason":"no_speech"})");
    feed(R"({"type":"state","state":"idle"})");
    ASSERT_TRUE(clock->wait_for_sleepers(1));
    clock->advance(4s);
    auto elapsed = 4000ms;
    while (elapsed < 29750ms) {
        ASSERT_TRUE(clock->wait_for_sleepers(1)) << elapsed.count();
        EXPECT_TRUE(windows->visible("hud")) << elapsed.count();
        clock->advance(250ms);
        elapsed += 250ms;
    }
    ASSERT_TRUE(clock->wait_for_sleepers(1));
    EXPECT_TRUE(windows->visible("hud"));
    clock->advance(250ms);  // 30 s since the engine went idle
    ASSERT_TRUE(windows->wait_for_op("hide hud"));
}

TEST_F(Router, ThePointerLeavingLetsTheDisplayGo) {
    windows->set_pointer(Point{600, 720});
    feed(R"({"type":"state","state":"listening"})");
    feed(R"({"type":"discarded","reason":"no_speech"})");
    feed(R"({"type":"state","state":"idle"})");
    ASSERT_TRUE(clock->wait_for_sleepers(1));
    clock->advance(4s);
    ASSERT_TRUE(clock->wait_for_sleepers(1));
    clock->advance(250ms);
    ASSERT_TRUE(clock->wait_for_sleepers(1));
    windows->set_pointer(Point{10, 10});
    clock->advance(250ms);
    ASSERT_TRUE(windows->wait_for_op("hide hud"));
}

TEST_F(Router, AnOpenPaletteShowsTheDisplayAfterAHundredMilliseconds) {
    feed(R"({"type":"palette","open":true})");
    ASSERT_TRUE(clock->wait_for_sleepers(1));
    EXPECT_FALSE(windows->visible("hud"));
    clock->advance(100ms);
    ASSERT_TRUE(desktop->wait_for_call("place_hud"));
    EXPECT_TRUE(windows->visible("hud"));
}

TEST_F(Router, APaletteOpenedAndClosedQuicklyNeverShowsTheDisplay) {
    feed(R"({"type":"palette","open":true})");
    ASSERT_TRUE(clock->wait_for_sleepers(1));
    feed(R"({"type":"palette","open":false})");
    clock->advance(100ms);
    settle();
    EXPECT_FALSE(windows->visible("hud"));
    EXPECT_EQ(hud_ops(), std::vector<std::string>{"hide"});
}

TEST_F(Router, AClosedPaletteWhileBusyLeavesTheDisplayVisible) {
    feed(R"({"type":"state","state":"processing"})");
    const auto epoch = app()->engine_link().hud_epoch.load();
    feed(R"({"type":"palette","open":false})");
    EXPECT_TRUE(windows->visible("hud"));
    EXPECT_EQ(app()->engine_link().hud_epoch.load(), epoch);
}

TEST_F(Router, APaletteWithoutTheDisplayDoesNothing) {
    windows->add("hud", Rect{}, false);
    feed(R"({"type":"palette","open":false})");
    EXPECT_EQ(app()->engine_link().hud_epoch.load(), 0u);
    EXPECT_TRUE(hud_ops().empty());
}

// ---- the other reactions ----

TEST_F(Router, TipsGoToTheTip) {
    feed(R"({"type":"tip","message":"Hold Ctrl to talk"})");
    feed(R"({"type":"tip"})");
    feed(R"({"type":"tip","message":5})");
    EXPECT_EQ(desktop->calls(), (std::vector<std::string>{"show_tip Hold Ctrl to talk", "show_tip ", "show_tip "}));
}

TEST_F(Router, FreeModeKeepsItsAssetsFolder) {
    feed(R"({"type":"free","active":true,"assets_dir":"/tmp/assets"})");
    EXPECT_EQ(core_assets_dir(app()->engine_link()), "/tmp/assets");
    EXPECT_TRUE(desktop->calls().empty());
    feed(R"({"type":"free","active":true})");
    EXPECT_EQ(core_assets_dir(app()->engine_link()), std::nullopt) << "active without a folder clears it";
    feed(R"({"type":"free","active":true,"assets_dir":"/tmp/b"})");
    feed(R"({"type":"free","active":false,"assets_dir":"/tmp/c"})");
    EXPECT_EQ(core_assets_dir(app()->engine_link()), std::nullopt);
    EXPECT_EQ(desktop->calls(), std::vector<std::string>{"end_pick"});
}

TEST_F(Router, APoisonedAssetsLockLeavesTheFieldButStillEndsThePick) {
    app()->engine_link().assets_dir.poison();
    feed(R"({"type":"free","active":false})");
    EXPECT_EQ(desktop->calls(), std::vector<std::string>{"end_pick"});
}

TEST_F(Router, DictionaryModeOpensTheQuickAddCard) {
    windows->set_pointer(Point{40, 50});
    feed(R"({"type":"mode","mode":"dictionary"})");
    EXPECT_EQ(windows->ops(),
              (std::vector<std::string>{"create dictadd", "move dictadd 40,50", "show dictadd", "focus dictadd"}));
    EXPECT_TRUE(logs().empty());
}

TEST_F(Router, OtherModesAreNotBuiltYet) {
    feed(R"({"type":"mode","mode":"meeting"})");
    feed(R"({"type":"mode"})");
    EXPECT_EQ(logs(), std::vector<std::string>{quoted("meeting mode is designed but not built yet — see CAPTURE.md")});
    EXPECT_TRUE(windows->ops().empty());
}

TEST_F(Router, TheToolbarOpensAndCloses) {
    feed(R"({"type":"toolbar","open":true})");
    EXPECT_EQ(desktop->calls(), std::vector<std::string>{"open_toolbar_window"});
    const auto generation = toolbar_generation().load();
    feed(R"({"type":"toolbar","open":false})");
    EXPECT_EQ(toolbar_generation().load(), generation + 1);
    EXPECT_FALSE(windows->visible("toolbar"));
    EXPECT_EQ(windows->ops_on("toolbar"), (std::vector<std::string>{"show", "hide"}));
}

TEST_F(Router, MeetingPhasesSetTheTrayItem) {
    feed(R"({"type":"meeting","phase":"finalizing"})");
    EXPECT_TRUE(desktop->meeting_active);
    EXPECT_EQ(desktop->meeting_text, "Stop meeting");
    feed(R"({"type":"meeting","phase":"stopped"})");
    EXPECT_FALSE(desktop->meeting_active);
    EXPECT_EQ(desktop->meeting_text, "Record meeting");
    feed(R"({"type":"meeting"})");
    EXPECT_EQ(desktop->calls().size(), 2u);
    desktop->set_tray_built(false);
    feed(R"({"type":"meeting","phase":"recording"})");
    EXPECT_EQ(desktop->calls().size(), 2u) << "no tray yet: nothing";
}

TEST_F(Router, UsageOpensThePopup) {
    feed(R"({"type":"usage","status":"ready","meters":[],"stale":false})");
    ASSERT_TRUE(desktop->usage);
    EXPECT_EQ(
        to_json(*desktop->usage),
        R"({"email":null,"status":"ready","meters":[],"credits":null,"fetched_at":null,"stale":false,"error":null})");
}

TEST_F(Router, UnreadableUsageIsLoggedAndStillForwarded) {
    feed(R"({"type":"usage","status":"Ready","meters":[],"stale":false})");
    EXPECT_FALSE(desktop->usage);
    EXPECT_EQ(logs(), std::vector<std::string>{
                          quoted("usage: unreadable event (unknown variant `Ready`, expected one of `loading`, "
                                 "`ready`, `failed`)")});
    EXPECT_EQ(events().size(), 1u);
}

TEST_F(Router, AutomaticStepErrorsBecomeNotices) {
    feed(R"({"type":"error","message":"notes-auto: the model timed out"})");
    feed(R"({"type":"error","message":"meeting-auto: disk full"})");
    feed(R"({"type":"error","message":"plain failure"})");
    feed(R"({"type":"error"})");
    EXPECT_EQ(desktop->calls(), (std::vector<std::string>{"show_notice Meeting notes were not written",
                                                          "show_notice A meeting was not fully saved"}));
    EXPECT_EQ(desktop->notice->body, "disk full");
}

TEST_F(Router, TranslationsShowThePopup) {
    feed(R"({"type":"translation","original":"Hallo","text":"Hello","language":"English"})");
    EXPECT_EQ(desktop->calls(), std::vector<std::string>{"show_translation Hello"});
    feed(R"({"type":"translation","original":"Hallo","text":"Hello"})");
    EXPECT_EQ(logs(), std::vector<std::string>{quoted("translate: unreadable event (missing field `language`)")});
}

TEST_F(Router, AHoverBurstAppliesTheNewest) {
    for (int i = 0; i < 20; ++i)
        feed(R"({"type":"pick_hover","x":)" + std::to_string(i) + R"(,"y":0,"w":5,"h":5,"name":"n)" +
             std::to_string(i) + R"(","role":"button"})");
    EXPECT_EQ(app()->engine_link().pick_hover_epoch.load(), 20u);
    ASSERT_TRUE(desktop->wait_for_call("set_pick_hover n19"));
    settle();
    EXPECT_EQ(desktop->hover->name, "n19");
    for (const auto& c : desktop->calls()) EXPECT_TRUE(c.starts_with("set_pick_hover n")) << c;
}

// A hover shown on its own thread after the pick ended would leave the overlay over the screen.
TEST_F(Router, AHoverStillOnItsWayWhenThePickEndsIsDropped) {
    for (const char* end : {R"({"type":"pick_cancelled"})", R"({"type":"free","active":false})"}) {
        SCOPED_TRACE(end);
        for (int i = 0; i < 20; ++i)
            feed(R"({"type":"pick_hover","x":)" + std::to_string(i) + R"(,"y":0,"w":5,"h":5,"name":"n)" +
                 std::to_string(i) + R"(","role":"button"})");
        feed(end);
        settle();
        const auto calls = desktop->calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), "end_pick") << ::testing::PrintToString(calls);
    }
}

TEST_F(Router, AnUnreadableHoverIsLoggedOnly) {
    feed(R"({"type":"pick_hover","x":1,"y":2,"w":3,"h":4})");
    EXPECT_EQ(logs(), std::vector<std::string>{quoted("pick: unreadable hover (missing field `name`)")});
    EXPECT_EQ(app()->engine_link().pick_hover_epoch.load(), 0u);
    settle();
    EXPECT_TRUE(desktop->calls().empty());
}

TEST_F(Router, APickResultFinishesThePick) {
    feed(R"({"type":"pick_done","x":1,"y":2,"w":3,"h":4})");
    ASSERT_TRUE(desktop->picked);
    EXPECT_EQ(*desktop->picked, (Picked{1, 2, 3, 4, "", "", ""}));
    feed(R"({"type":"pick_done","x":10.0,"y":2,"w":3,"h":4})");
    EXPECT_EQ(desktop->calls(), (std::vector<std::string>{"on_pick_done ", "end_pick"}));
    EXPECT_EQ(logs(), std::vector<std::string>{
                          quoted("pick: unreadable result (invalid type: floating point `10.0`, expected i32)")});
}

TEST_F(Router, CancelledPicksCaptureAndRecording) {
    feed(R"({"type":"pick_cancelled"})");
    feed(R"({"type":"video_capture"})");
    feed(R"({"type":"screen_capture","quick":true})");
    feed(R"({"type":"screen_capture"})");
    feed(R"({"type":"screen_capture","quick":"yes"})");
    EXPECT_EQ(desktop->calls(), (std::vector<std::string>{"end_pick", "toggle_recording", "start_capture true",
                                                          "start_capture false", "start_capture false"}));
    EXPECT_EQ(events().size(), 5u);
}

TEST_F(Router, EventsTravelOnInTheEnginesOrder) {
    feed(R"({"type":"log","message":"a"})");
    feed(R"({"type":"level","rms":0.25})");
    feed(R"({"type":"exiting"})");
    EXPECT_EQ(events(), (std::vector<std::string>{R"({"type":"log","message":"a"})", R"({"type":"level","rms":0.25})",
                                                  R"({"type":"exiting"})"}));
}

TEST_F(Router, AFailedEmitIsIgnored) {
    pages->fail_emits(true);
    feed(R"({"type":"state","state":"listening"})");
    feed("not json");
    EXPECT_TRUE(windows->visible("hud"));
}

// ---- every row of the reaction table at once ----

struct Row {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> calls;  // the desktop's reactions, in order
    std::vector<std::string> ops;    // window operations, in order
    std::vector<std::string> logs;   // "core://log" texts
    std::size_t forwarded;           // "core://event" count
};

TEST_F(Router, TheReactionTable) {
    const std::vector<Row> rows = {
        {"ready", {R"({"type":"ready"})"}, {}, {}, {}, 1},
        {"state busy",
         {R"({"type":"state","state":"listening"})"},
         {"set_tray_state listening", "place_hud"},
         {"show hud"},
         {},
         1},
        {"state idle", {R"({"type":"state","state":"idle"})"}, {"set_tray_state idle"}, {"hide hud"}, {}, 1},
        {"state not text", {R"({"type":"state","state":null})"}, {}, {}, {}, 1},
        {"discarded", {R"({"type":"discarded","reason":"too_short"})"}, {}, {}, {}, 1},
        {"insert_blocked", {R"({"type":"insert_blocked"})"}, {}, {}, {}, 1},
        {"palette closed idle", {R"({"type":"palette","open":false})"}, {}, {"hide hud"}, {}, 1},
        {"tip", {R"({"type":"tip","message":"m"})"}, {"show_tip m"}, {}, {}, 1},
        {"free off", {R"({"type":"free","active":false})"}, {"end_pick"}, {}, {}, 1},
        {"free on", {R"({"type":"free","active":true,"assets_dir":"/a"})"}, {}, {}, {}, 1},
        {"mode dictionary",
         {R"({"type":"mode","mode":"dictionary"})"},
         {"place_dictadd_window 10,10"},
         {"create dictadd", "move dictadd 10,10", "show dictadd", "focus dictadd"},
         {},
         1},
        {"mode other",
         {R"({"type":"mode","mode":"notes"})"},
         {},
         {},
         {"notes mode is designed but not built yet — see CAPTURE.md"},
         1},
        {"toolbar open", {R"({"type":"toolbar","open":true})"}, {"open_toolbar_window"}, {"show toolbar"}, {}, 1},
        {"toolbar closed", {R"({"type":"toolbar","open":false})"}, {}, {"hide toolbar"}, {}, 1},
        {"meeting", {R"({"type":"meeting","phase":"recording"})"}, {"meeting true Stop meeting"}, {}, {}, 1},
        {"meeting stopped", {R"({"type":"meeting","phase":"stopped"})"}, {"meeting false Record meeting"}, {}, {}, 1},
        {"usage",
         {R"({"type":"usage","status":"loading","meters":[],"stale":true})"},
         {"show_usage loading"},
         {},
         {},
         1},
        {"usage unreadable",
         {R"({"type":"usage","meters":[],"stale":true})"},
         {},
         {},
         {"usage: unreadable event (missing field `status`)"},
         1},
        {"error notice",
         {R"({"type":"error","message":"notes-auto: x"})"},
         {"show_notice Meeting notes were not written"},
         {},
         {},
         1},
        {"error plain", {R"({"type":"error","message":"x"})"}, {}, {}, {}, 1},
        {"translation",
         {R"({"type":"translation","original":"a","text":"b","language":"c"})"},
         {"show_translation b"},
         {},
         {},
         1},
        {"translation unreadable",
         {R"({"type":"translation","original":"a","text":1,"language":"c"})"},
         {},
         {},
         {"translate: unreadable event (invalid type: integer `1`, expected a string)"},
         1},
        {"pick_hover unreadable",
         {R"({"type":"pick_hover","x":1})"},
         {},
         {},
         {"pick: unreadable hover (missing field `y`)"},
         1},
        {"pick_done", {R"({"type":"pick_done","x":1,"y":2,"w":3,"h":4,"name":"OK"})"}, {"on_pick_done OK"}, {}, {}, 1},
        {"pick_done unreadable",
         {R"({"type":"pick_done","x":1})"},
         {"end_pick"},
         {},
         {"pick: unreadable result (missing field `y`)"},
         1},
        {"pick_cancelled", {R"({"type":"pick_cancelled"})"}, {"end_pick"}, {}, {}, 1},
        {"video_capture", {R"({"type":"video_capture"})"}, {"toggle_recording"}, {}, {}, 1},
        {"screen_capture", {R"({"type":"screen_capture","quick":true})"}, {"start_capture true"}, {}, {}, 1},
        {"other kinds",
         {R"({"type":"transcript","text":"t"})", R"({"type":"level"})", R"({"type":"log"})"},
         {},
         {},
         {},
         3},
        {"not json", {"{\"type\":"}, {}, {}, {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        pages->clear();
        desktop->clear();
        windows->clear_ops();
        windows->set_pointer(Point{10, 10});
        for (const auto& line : row.lines) feed(line);
        EXPECT_EQ(desktop->calls(), row.calls);
        EXPECT_EQ(windows->ops(), row.ops);
        std::vector<std::string> want_logs;
        for (const auto& l : row.logs) want_logs.push_back(quoted(l));
        if (std::string(row.what) != "not json")
            EXPECT_EQ(logs(), want_logs);
        else
            EXPECT_EQ(logs().size(), 1u);
        EXPECT_EQ(events().size(), row.forwarded);
        (void)windows->hide("dictadd");
    }
}

// ---- the reader thread on a fake child ----

TEST_F(Router, TheReaderRoutesEveryLineAndHandsOverAtTheEnd) {
    auto child = std::make_shared<platform::FakeChildProcess>();
    AppServices s;
    s.pages = pages;
    s.windows = windows;
    s.set_desktop(desktop);
    s.clock = clock;
    s.core_log = core_log();
    s.env = [](std::string_view n) -> std::optional<std::string> {
        if (n == "ZORVIK_CORE_EXE") return std::string(ZORVIK_FAKE_CORE);
        return std::nullopt;
    };
    s.spawn = [child](const platform::ProcessSpec& spec) -> Result<std::unique_ptr<platform::ChildProcess>> {
        EXPECT_EQ(spec.args, std::vector<std::string>{"--ipc"});
        EXPECT_TRUE(spec.pipe_stdin && spec.pipe_stdout && spec.pipe_stderr && spec.die_with_parent);
        EXPECT_TRUE(spec.own_session) << "the engine gets its own scheduling group";
        // Hand over a proxy to the shared fake, so the test keeps its end.
        struct Proxy : platform::ChildProcess {
            std::shared_ptr<platform::FakeChildProcess> f;
            std::int64_t id() const override { return f->id(); }
            std::unique_ptr<platform::PipeWriter> take_stdin() override { return f->take_stdin(); }
            std::unique_ptr<platform::PipeReader> take_stdout() override { return f->take_stdout(); }
            std::unique_ptr<platform::PipeReader> take_stderr() override { return f->take_stderr(); }
            Result<std::optional<platform::ExitStatus>> try_wait() override { return f->try_wait(); }
            Result<platform::ExitStatus> wait() override { return f->wait(); }
            Status kill() override { return f->kill(); }
        };
        auto p = std::make_unique<Proxy>();
        p->f = child;
        return std::unique_ptr<platform::ChildProcess>(std::move(p));
    };
    auto a = App::create(std::move(s));
    ASSERT_TRUE(spawn_core(a));
    child->out->write("{\"type\":\"ready\"}\r\n{\"type\":\"state\",");
    child->out->write("\"state\":\"listening\"}\nnope\n{\"type\":\"exiting\"}");
    ASSERT_TRUE(pages->wait_for("core://event", 2));
    ASSERT_TRUE(send_to_core(a->engine_link(), R"({"type":"ping"})"));
    EXPECT_EQ(child->in->contents(), "{\"type\":\"ping\"}\n");
    child->exit({0, std::nullopt});  // the last line needs no line end
    ASSERT_TRUE(pages->wait_for("core://event", 3));
    EXPECT_EQ(pages->payloads("core://event"),
              (std::vector<std::string>{R"({"type":"ready"})", R"({"type":"state","state":"listening"})",
                                        R"({"type":"exiting"})"}));
    EXPECT_EQ(pages->payloads("core://log").front().substr(0, 30), R"("core: unparseable stdout \"no)");
    ASSERT_NE(pages->wait_for_payload("core://log", "exited cleanly"), "");
    EXPECT_FALSE(core_ready(a->engine_link()));
    EXPECT_TRUE(a->engine_link().busy.load()) << "the display and busy stay as they were";
    core_shutdown(a->engine_link());
    EXPECT_TRUE(child->in->closed());
}

TEST_F(Router, AReadFailureEndsTheLoopLikeTheEnd) {
    auto child = std::make_shared<platform::FakeChildProcess>();
    AppServices s;
    s.pages = pages;
    s.windows = windows;
    s.core_log = core_log();
    auto a = App::create(std::move(s));
    std::thread reader(core_stdout_reader, a, child->take_stdout());
    child->out->write("{\"type\":\"x\"}\n");
    child->out->fail("Input/output error");
    reader.join();
    EXPECT_EQ(pages->payloads("core://event").size(), 1u);
    EXPECT_EQ(pages->payloads("core://log").back(), quoted("core: stdout closed"));
}

}  // namespace
}  // namespace zorvik::shell::test
