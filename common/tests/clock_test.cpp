#include "zorvik/common/clock.h"

#include <gtest/gtest.h>

#include <atomic>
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
