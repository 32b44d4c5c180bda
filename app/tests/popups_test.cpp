// Where the pointer popups and the quick-add card go, how tall the usage popup is, and when a
// shown popup goes away; no display needed.
#include <gtest/gtest.h>

#include "windows/popups.h"
#include "windows/recpill.h"

using namespace zorvik::shell;
using namespace std::chrono_literals;

namespace {
UsagePayload usage(UsageStatus s, bool email, bool credits, std::vector<bool> meters_with_reset) {
    UsagePayload p;
    p.status = s;
    if (email) p.email = "ann@example.com";
    if (credits) p.credits = UsageCredits{3.25, 50, "USD"};
    for (bool r : meters_with_reset) {
        UsageMeter m;
        m.label = "window";
        m.percent = 40;
        if (r) m.resets_at = "1796119200";
        p.meters.push_back(m);
    }
    return p;
}
// Two monitors side by side, the second one at 150 %.
const MonitorArea left{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0};
const MonitorArea right{{1920, 0, 2560, 1440}, {1920, 0, 2560, 1400}, 1.5};
}  // namespace

TEST(UsagePopupHeight, FollowsTheStatusMetersEmailAndCredits) {
    const std::vector<bool> five(5, true), six(6, true);
    struct Case {
        UsagePayload p;
        double h;
    } cases[] = {
        {usage(UsageStatus::Loading, false, false, {}), 75},
        {usage(UsageStatus::Failed, true, false, {}), 125},
        {usage(UsageStatus::Ready, false, false, {}), 90},
        {usage(UsageStatus::Ready, true, true, {}), 146},
        {usage(UsageStatus::Ready, true, true, {true, true}), 231},
        {usage(UsageStatus::Ready, false, false, {true, false}), 156},
        {usage(UsageStatus::Ready, true, true, five), 399},
        {usage(UsageStatus::Ready, true, true, six), 400},
    };
    for (const auto& c : cases) EXPECT_EQ(usage_popup_height(c.p), c.h) << c.p.meters.size() << " meters";
}

TEST(PointerPopupPlacement, SixteenLogicalPixelsOffAndKeptOnTheMonitorUnderThePointer) {
    struct Case {
        const char* what;
        Point pointer;
        const MonitorArea& m;
        double w, h;
        Rect want;
    } cases[] = {
        {"card, plain", {100, 100}, left, 320, 104, {116, 116, 320, 104}},
        {"card, 50 px from the right edge", {1870, 500}, left, 320, 104, {1600, 516, 320, 104}},
        {"card at 125 %", {100, 100}, MonitorArea{{0, 0, 1920, 1080}, {}, 1.25}, 320, 104, {120, 120, 400, 130}},
        {"translation, 100 px above the bottom", {400, 980}, left, 380, 180, {416, 900, 380, 180}},
        {"translation in the bottom-right corner", {1919, 1079}, left, 380, 180, {1540, 900, 380, 180}},
        {"usage on the second monitor at 150 %", {2000, 100}, right, 300, 231, {2024, 124, 450, 346}},
        {"second monitor, near its right edge", {4470, 1430}, right, 380, 180, {4480 - 570, 1440 - 270, 570, 270}},
        {"second monitor, its left edge stays its own", {1921, 5}, right, 380, 180, {1945, 29, 570, 270}},
        {"larger than the monitor: left and top win",
         {50, 50},
         MonitorArea{{0, 0, 200, 100}, {}, 1},
         380,
         180,
         {0, 0, 380, 180}},
    };
    for (const auto& c : cases) EXPECT_EQ(pointer_popup_rect(c.pointer, c.m, c.w, c.h), c.want) << c.what;
}

TEST(UsagePopupPlacement, TakesTheDisplaysPlaceSharingItsTopOrBottomEdge) {
    const Rect hud{1920 - 364 - 94, 1040 - 132 - 94, 364, 132};  // bottom-right at 100 %
    const Rect below = usage_display_rect(hud, "bottom-right", left, 231);
    EXPECT_EQ(below, (Rect{hud.x + (364 - 300) / 2, hud.y + 132 - 231, 300, 231}));
    EXPECT_EQ(below.y + below.h, hud.y + hud.h);
    const Rect top{778, 94, 364, 132};
    EXPECT_EQ(usage_display_rect(top, "top-center", left, 231), (Rect{810, 94, 300, 231}));
    // A display hugging the screen's top: a bottom-aligned popup taller than it is kept on screen.
    EXPECT_EQ(usage_display_rect(Rect{778, 0, 364, 132}, "bottom-center", left, 400).y, 0);
}

TEST(NoticePlacement, BottomRightOfTheWorkAreaUnderThePointer) {
    EXPECT_EQ(notice_rect(left), (Rect{1920 - 340 - 16, 1040 - 132 - 16, 340, 132}));
    const MonitorArea twice{{0, 0, 3840, 2160}, {0, 0, 3840, 2100}, 2.0};
    EXPECT_EQ(notice_rect(twice), (Rect{3840 - 680 - 32, 2100 - 264 - 32, 680, 264}));
    EXPECT_EQ(notice_rect(right).x, 1920 + 2560 - 510 - 24);
    EXPECT_EQ(notice_rect(MonitorArea{{0, 0, 300, 100}, {10, 20, 300, 100}, 1}), (Rect{10, 20, 340, 132}));
}

TEST(PopupHoverMargin, TwentyFourLogicalPixelsNeverBelowTwelve) {
    EXPECT_EQ(popup_hover_margin(Rect{0, 0, 300, 90}, 300), 24);
    EXPECT_EQ(popup_hover_margin(Rect{0, 0, 450, 90}, 300), 36);
    EXPECT_EQ(popup_hover_margin(Rect{0, 0, 100, 90}, 300), 12);
    EXPECT_EQ(popup_hover_margin(Rect{0, 0, 0, 0}, 300), 12);
}

TEST(PopupWatch, DismissesOnEscapeAwayGraceOrLifetime) {
    using C = PopupWatch::Clock;
    const C::time_point t0{};
    const Rect shown{100, 100, 380, 180};
    const Point away{1000, 1000}, on{150, 150}, in_margin{100 - 24, 100}, past_margin{100 - 25, 100};
    struct Poll {
        std::chrono::milliseconds at;
        bool escape;
        std::optional<Point> pointer;
        bool dismissed;
    };
    struct Case {
        const char* what;
        std::optional<std::chrono::milliseconds> shown_at;
        std::vector<Poll> polls;
    } cases[] = {
        {"escape in the first poll", {}, {{150ms, true, on, true}}},
        {"pointer never near: after the away grace", {}, {{19850ms, false, away, false}, {20000ms, false, away, true}}},
        {"pointer resting on it: until the lifetime",
         {},
         {{60000ms, false, on, false}, {119850ms, false, on, false}, {120000ms, false, on, true}}},
        {"within the margin counts as on it",
         {},
         {{19000ms, false, in_margin, false}, {38000ms, false, away, false}, {39000ms, false, away, true}}},
        {"one pixel past the margin does not",
         {},
         {{19000ms, false, past_margin, false}, {20000ms, false, away, true}}},
        {"an unreadable pointer skips the hover test",
         {},
         {{19000ms, false, std::nullopt, false}, {20000ms, false, std::nullopt, true}}},
        {"the lifetime counts from an earlier showing",
         -100000ms,
         {{19000ms, false, on, false}, {20000ms, false, on, true}}},
        {"a showing that lies later leaves the lifetime at zero", 5000ms, {{4000ms, false, on, false}}},
    };
    for (const auto& c : cases) {
        std::optional<C::time_point> at;
        if (c.shown_at) at = t0 + *c.shown_at;
        PopupWatch w(kTranslatePopup, shown, t0, at);
        for (const auto& p : c.polls)
            EXPECT_EQ(w.should_dismiss(t0 + p.at, p.escape, p.pointer), p.dismissed)
                << c.what << " at " << p.at.count();
    }
}

TEST(RecPillPlacement, BesideTheRegionWhenItFitsElseShyInACorner) {
    const PillMonitor one{{0, 0, 1920, 1040}, 1, true};
    const PillMonitor two{{1920, 0, 1280, 1024}, 1, false};
    using Mode = PillPlacement::Mode;
    struct Case {
        const char* what;
        std::vector<PillMonitor> ms;
        std::optional<Rect> region;
        PillPlacement want;
    } cases[] = {
        {"a region in the middle: centred below it",
         {one},
         Rect{660, 320, 600, 400},
         {Mode::Beside, {960 - 152, 736, 304, 76}}},
        {"no room below: above", {one}, Rect{660, 600, 600, 400}, {Mode::Beside, {808, 600 - 16 - 76, 304, 76}}},
        {"a full-height region: to its right",
         {one},
         Rect{100, 0, 600, 1040},
         {Mode::Beside, {716, 520 - 38, 304, 76}}},
        {"the whole monitor: shy in its corner",
         {one},
         Rect{0, 0, 1920, 1040},
         {Mode::Corner, {1920 - 148 - 16, 1040 - 48 - 16, 148, 48}}},
        {"no region: the primary monitor's corner",
         {two, one},
         std::nullopt,
         {Mode::Corner, {1920 - 148 - 16, 1040 - 48 - 16, 148, 48}}},
        {"the whole second monitor: its corner",
         {one, two},
         Rect{1920, 0, 1280, 1024},
         {Mode::Corner, {3200 - 148 - 16, 1024 - 48 - 16, 148, 48}}},
        {"a region on no monitor: the primary corner",
         {one, two},
         Rect{-5000, 0, 100, 100},
         {Mode::Corner, {1920 - 148 - 16, 1040 - 48 - 16, 148, 48}}},
        {"at 200 %",
         {PillMonitor{{0, 0, 3840, 2080}, 2, true}},
         Rect{1000, 500, 1000, 600},
         {Mode::Beside, {1500 - 304, 1132, 608, 152}}},
    };
    for (const auto& c : cases) EXPECT_EQ(recpill_placement(c.ms, c.region), c.want) << c.what;
    EXPECT_EQ(recpill_placement({}, Rect{0, 0, 10, 10}).mode, Mode::None);
}

TEST(RecPillClock, CountsRecordedTimeWithoutThePauses) {
    using C = PillClock::Clock;
    const C::time_point t0{};
    PillClock c;
    EXPECT_EQ(to_json(c.snapshot(t0)), R"({"active":false,"elapsed_secs":0,"shy":false,"paused":false})");
    c.start(t0, true);
    EXPECT_EQ(c.snapshot(t0 + 2500ms).elapsed_secs, 2u);
    EXPECT_TRUE(c.set_paused(t0 + 3s, true));
    EXPECT_FALSE(c.set_paused(t0 + 4s, true));
    EXPECT_EQ(c.snapshot(t0 + 10s), (RecPillSnapshot{true, 3, true, true}));
    EXPECT_TRUE(c.set_paused(t0 + 10s, false));
    EXPECT_EQ(c.snapshot(t0 + 12s).elapsed_secs, 5u);
    c.stop();
    EXPECT_FALSE(c.set_paused(t0 + 13s, true));
    EXPECT_FALSE(c.snapshot(t0 + 14s).active);
    c.start(t0 + 20s, false);  // a new recording starts from nothing
    EXPECT_EQ(c.snapshot(t0 + 21s), (RecPillSnapshot{true, 1, false, false}));
}
