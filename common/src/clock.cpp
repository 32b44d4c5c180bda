#include "zorvik/common/clock.h"

#include <thread>

namespace zorvik {

void SteadyClock::sleep_for(Duration d) { std::this_thread::sleep_for(d); }

std::shared_ptr<Clock> steady_clock() {
    static const auto clock = std::make_shared<SteadyClock>();
    return clock;
}

Clock::TimePoint ManualClock::now() const {
    std::lock_guard lk(mu_);
    return now_;
}

void ManualClock::sleep_for(Duration d) {
    std::unique_lock lk(mu_);
    const TimePoint deadline = now_ + d;
    ++sleepers_;
    cv_.notify_all();
    cv_.wait(lk, [&] { return now_ >= deadline; });
    --sleepers_;
    cv_.notify_all();
}

void ManualClock::advance(Duration d) {
    {
        std::lock_guard lk(mu_);
        now_ += d;
    }
    cv_.notify_all();
}

bool ManualClock::wait_for_sleepers(int n, std::chrono::milliseconds timeout) {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, timeout, [&] { return sleepers_ >= n; });
}

bool ManualClock::wait_for_no_sleepers(std::chrono::milliseconds timeout) {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, timeout, [&] { return sleepers_ == 0; });
}

}  // namespace zorvik
