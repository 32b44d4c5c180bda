// Waiting for a click and pasting there, on a clock that moves as the code sleeps.
#include "engine/click.h"

#include <gtest/gtest.h>

#include "fake_clipboard.h"
#include "fake_input.h"
#include "fake_pointer.h"

using namespace zorvik;
using namespace zorvik::engine;
using namespace std::chrono_literals;

namespace {

// Every sleep moves time forward at once.
class SteppingClock : public Clock {
public:
    TimePoint now() const override { return now_; }
    void sleep_for(Duration d) override { now_ += d; }
    TimePoint now_{};
};

TEST(WaitForClick, PressDecidesAndEscapeOrTimeoutGiveUp) {
    SteppingClock clock;
    platform::fake::FakeButtonState b;

    // Pressed at the 10th read, released at the 20th.
    b.left = [](int i) { return i >= 10 && i < 20; };
    EXPECT_TRUE(wait_for_click(b, clock, 20s));
    EXPECT_LT(clock.now_.time_since_epoch(), 1s);

    // A button held from the start counts only once released and pressed again.
    clock.now_ = {};
    b.left_reads = 0;
    b.left = [](int i) { return i < 5 || i >= 8; };
    EXPECT_TRUE(wait_for_click(b, clock, 20s));
    EXPECT_GE(b.left_reads, 9);

    // Escape gives up.
    b.left_reads = 0;
    b.left = [](int) { return false; };
    b.escape = [](int i) { return i == 3; };
    EXPECT_FALSE(wait_for_click(b, clock, 20s));

    // Nothing for 20 s gives up at the deadline.
    clock.now_ = {};
    b.escape = [](int) { return false; };
    EXPECT_FALSE(wait_for_click(b, clock, 20s));
    EXPECT_GE(clock.now_.time_since_epoch(), 20s);
    EXPECT_LT(clock.now_.time_since_epoch(), 20s + 30ms);
}

TEST(WaitForClick, AButtonHeldPastThreeSecondsStillCounts) {
    SteppingClock clock;
    platform::fake::FakeButtonState b;
    b.left = [](int i) { return i >= 2; };  // pressed and never released
    EXPECT_TRUE(wait_for_click(b, clock, 20s));
    EXPECT_GE(clock.now_.time_since_epoch(), 3s);
}

TEST(PasteWhereClicked, PastesOrSkipsAndAlwaysClearsTheTip) {
    auto clock = std::make_shared<SteppingClock>();
    auto buttons = std::make_shared<platform::fake::FakeButtonState>();
    auto clipboard = std::make_shared<platform::fake::FakeClipboard>();
    auto input = std::make_shared<platform::fake::FakeInput>();
    auto inserter = std::make_shared<uia::Inserter>(clipboard, input);
    std::vector<std::string> lines;
    ClickPaste job{"the narrative", buttons, inserter,
                   [&](const events::Event& e) { lines.push_back(events::event_line(e)); }, clock};

    buttons->left = [](int i) { return i == 4; };
    paste_where_clicked(job);
    EXPECT_EQ(lines, (std::vector<std::string>{R"({"type":"log","message":"free: narrative pasted where you clicked"})",
                                               R"({"type":"tip","message":""})"}));
    EXPECT_EQ(clipboard->writes().back(), "the narrative");

    lines.clear();
    buttons->left = [](int) { return false; };
    paste_where_clicked(job);
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{
            R"x({"type":"log","message":"free: paste skipped — the narrative is on the clipboard (Ctrl+V anywhere)"})x",
            R"({"type":"tip","message":""})"}));
}

}  // namespace
