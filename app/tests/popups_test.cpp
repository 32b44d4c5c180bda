// Where the pointer popups and the quick-add card go, how tall the usage popup is, and when a
// shown popup goes away; no display needed.
#include <gtest/gtest.h>

#include <limits>

#include "windows/notice.h"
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

// The place the user dragged the pill to wins over the computed one where it fits, clamped
// into its monitor's work area, except where it would cover the region the pill stands beside.
TEST(RecPillPlacement, ADraggedPlaceIsKeptForLaterRecordings) {
    const PillMonitor one{{0, 0, 1920, 1040}, 1, true};
    const PillMonitor two{{1920, 0, 1280, 1024}, 1, false};
    using Mode = PillPlacement::Mode;
    const Rect whole{0, 0, 1920, 1040}, middle{660, 320, 600, 400};
    struct Case {
        const char* what;
        std::optional<Rect> region;
        std::optional<Point> saved;
        PillPlacement want;
    } cases[] = {
        {"never dragged: the computed place", whole, std::nullopt, recpill_placement({one, two}, whole)},
        {"a whole-screen recording: at the dragged place, still shy",
         whole,
         Point{100, 100},
         {Mode::Corner, {100, 100, 148, 48}}},
        {"clamped into the work area", whole, Point{1900, 1030}, {Mode::Corner, {1920 - 148, 1040 - 48, 148, 48}}},
        {"on the second monitor", std::nullopt, Point{2000, 50}, {Mode::Corner, {2000, 50, 148, 48}}},
        {"a region the pill there does not cover", middle, Point{100, 100}, {Mode::Beside, {100, 100, 304, 76}}},
        {"a region the pill there would cover: beside it", middle, Point{700, 400},
         recpill_placement({one, two}, middle)},
        {"off every monitor: the computed place", whole, Point{-50, 100}, recpill_placement({one, two}, whole)},
        {"on the right edge, which belongs to the next monitor",
         std::nullopt,
         Point{1920, 0},
         {Mode::Corner, {1920, 0, 148, 48}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(with_saved_position(recpill_placement({one, two}, c.region), {one, two}, c.saved, c.region), c.want)
            << c.what;
    // A pill larger than the work area there keeps the computed place.
    const PillMonitor tiny{{0, 0, 100, 40}, 1, true};
    const auto at = recpill_placement({tiny}, std::nullopt);
    EXPECT_EQ(with_saved_position(at, {tiny}, Point{10, 10}, std::nullopt), at);
}

// Only a move away from where the pill was put is remembered as the user's.
TEST(RecPillSpot, RemembersTheUsersMovesNotItsOwnPlacements) {
    PillSpot spot;
    spot.moved(Point{5, 5});  // nothing put yet
    EXPECT_FALSE(spot.saved());
    spot.placed(Rect{1756, 976, 148, 48});
    spot.moved(Point{1756, 976});  // the placement's own move
    EXPECT_FALSE(spot.saved());
    spot.moved(Point{300, 200});
    EXPECT_EQ(spot.saved(), (Point{300, 200}));
    EXPECT_EQ(spot.rect(), (Rect{300, 200, 148, 48}));
    spot.placed(Rect{808, 736, 304, 76});  // the next showing keeps what the user chose
    EXPECT_EQ(spot.saved(), (Point{300, 200}));
}

TEST(RecPillGrab, PagePositionTimesTheScaleWhenItIsUsable) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::optional<double> x, y;
        double scale;
        std::optional<Point> want;
    } cases[] = {
        {12.0, 30.0, 1.0, Point{12, 30}},       {12.25, 30.5, 2.0, Point{25, 61}},      {0.5, 0.0, 1.5, Point{1, 0}},
        {std::nullopt, 3.0, 1.0, std::nullopt}, {3.0, std::nullopt, 1.0, std::nullopt}, {-1.0, 3.0, 1.0, std::nullopt},
        {nan, 3.0, 1.0, std::nullopt},          {3.0, inf, 1.0, std::nullopt},          {3.0, 3.0, 0.0, std::nullopt},
        {3.0, 3.0, nan, std::nullopt},          {1e12, 3.0, 1.0, Point{2147483647, 3}},
    };
    for (const auto& c : cases) EXPECT_EQ(pill_grab_offset(c.x, c.y, c.scale), c.want);
}

// The pill shows the recorder's clock: the time recorded, pauses left out, to the nearest second.
TEST(RecPillClock, CountsRecordedTimeWithoutThePauses) {
    using C = PillClock::Clock;
    const C::time_point t0{};
    PillClock c;
    EXPECT_EQ(to_json(c.snapshot(t0)), R"({"active":false,"elapsed_secs":0,"shy":false,"paused":false})");
    EXPECT_FALSE(c.follow(RecordingTimes{t0}));  // no pill, no clock to follow
    RecordingTimes times{t0};
    c.start(times, true);
    EXPECT_EQ(c.snapshot(t0 + 2400ms).elapsed_secs, 2u);
    EXPECT_EQ(c.snapshot(t0 + 2600ms).elapsed_secs, 3u);
    times.paused_since = t0 + 3s;
    EXPECT_TRUE(c.follow(times));
    EXPECT_FALSE(c.follow(times));
    EXPECT_EQ(c.snapshot(t0 + 10s), (RecPillSnapshot{true, 3, true, true}));
    // The recorder resumes at the next part's first frame.
    times.paused_total = 7400ms;
    times.paused_since.reset();
    EXPECT_TRUE(c.follow(times));
    EXPECT_EQ(c.snapshot(t0 + 12s).elapsed_secs, 5u);  // 4.6 s
    c.stop();
    EXPECT_FALSE(c.follow(times));
    EXPECT_FALSE(c.snapshot(t0 + 14s).active);
    c.start(RecordingTimes{t0 + 20s}, false);  // a new recording starts from nothing
    EXPECT_EQ(c.snapshot(t0 + 21s), (RecPillSnapshot{true, 1, false, false}));
}

// The notice popup's memory through whole scenarios (seconds from a start): a repeat of what is
// up is skipped, a title that leaves the screen stays quiet for 60 s, and a popup that is up
// keeps its place and, for the same title, its lifetime.
TEST(NoticeBook, RepeatsAndTitlesThatLeftTheScreenStayQuietForAMinute) {
    using C = NoticeBook::Clock;
    const std::string A = "Meeting notes were not written", B = "A meeting was not fully saved";
    enum Op { Show, Dismiss };
    struct Step {
        int at;
        Op op;
        std::string title, body;
        bool shown = false;
        int shown_at = 0;       // when shown: where its lifetime counts from
        bool in_place = false;  // when shown: at the place the popup already had
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"the same notice again while it is up",
         {{0, Show, A, "disk full", true, 0, false},
          {5, Show, A, "disk full", false},
          {10, Show, A, "no space left", true, 0, true}}},
        {"a dismissed title is quiet for 60 s, then opens afresh",
         {{0, Show, A, "disk full", true, 0, false},
          {10, Dismiss},
          {69, Show, A, "other text", false},
          {70, Show, A, "disk full", true, 70, false}}},
        {"another title replaces the first in place; both go quiet at the dismissal",
         {{0, Show, A, "x", true, 0, false},
          {20, Show, B, "y", true, 20, true},
          {79, Show, A, "x", false},
          {80, Show, A, "x", true, 80, true},
          {100, Dismiss},
          {159, Show, B, "y", false},
          {159, Show, A, "z", false},
          {160, Show, B, "y", true, 160, false}}},
        {"a dismissal with nothing up quiets nothing", {{0, Dismiss}, {1, Show, A, "x", true, 1, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NoticeBook book;
        for (const auto& s : c.steps) {
            SCOPED_TRACE(s.at);
            const C::time_point now = C::time_point{} + std::chrono::seconds(s.at);
            if (s.op == Dismiss) {
                book.clear(now);
                EXPECT_FALSE(book.current());
                continue;
            }
            const NoticePayload n{s.title, s.body};
            EXPECT_EQ(book.suppressed(n, now), !s.shown);
            const auto begun = book.begin(n, now);
            ASSERT_EQ(begun.has_value(), s.shown);
            if (!begun) continue;
            EXPECT_EQ(begun->shown_at, C::time_point{} + std::chrono::seconds(s.shown_at));
            EXPECT_EQ(begun->rect.has_value(), s.in_place);
            EXPECT_EQ(book.current(), n);
            if (!begun->rect) book.remember_rect(Rect{1200, 700, 340, 132});
        }
    }
}
