#include "zorvik/common/clock.h"
#include "zorvik/common/time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace std::chrono_literals;

TEST(ManualClock, SleepersWakeOnlyWhenTheirDeadlinePasses) {
    zorvik::ManualClock clock;
    std::atomic<bool> woke{false};
    std::thread t([&] {
        clock.sleep_for(3s);
        woke = true;
    });
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    clock.advance(2999ms);
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(woke);
    clock.advance(1ms);
    t.join();
    EXPECT_TRUE(woke);
}

// Durations in event fields: truncated, never negative, never wrapped.
TEST(WholeMs, TruncatesAndSaturates) {
    constexpr auto top = std::numeric_limits<std::uint64_t>::max();
    const struct {
        double secs;
        std::uint64_t ms;
    } cases[] = {
        {1.5, 1500}, {0.0009, 0}, {2.9999, 2999}, {0.0, 0}, {-3.0, 0}, {NAN, 0}, {1e300, top}, {INFINITY, top},
    };
    for (const auto& c : cases) EXPECT_EQ(zorvik::whole_ms(c.secs), c.ms) << c.secs;
}
