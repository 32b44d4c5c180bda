#pragma once
// Time source for timers, so tests can drive them without sleeping for real.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace zorvik {

class Clock {
public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    virtual void sleep_for(Duration d) = 0;
};

class SteadyClock : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    void sleep_for(Duration d) override;
};

std::shared_ptr<Clock> steady_clock();

// Time moves only when a test calls advance(); sleepers wake when their deadline passes.
class ManualClock : public Clock {
public:
    TimePoint now() const override;
    void sleep_for(Duration d) override;
    void advance(Duration d);
    // Blocks until at least n threads are asleep on this clock (or the timeout passes).
    bool wait_for_sleepers(int n, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Waits until no thread sleeps on this clock any more.
    bool wait_for_no_sleepers(std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    TimePoint now_{};
    int sleepers_ = 0;
};

}  // namespace zorvik
