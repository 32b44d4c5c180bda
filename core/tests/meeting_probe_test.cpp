// The loopback probe over a fake audio host; time moves only as the probe sleeps.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "fake_audio.h"
#include "meeting/probe.h"

using namespace zorvik;
using namespace std::chrono_literals;

namespace {

// Each sleep moves time on at once and then lets the test deliver what the device sent.
class SleepClock : public Clock {
public:
    std::function<void(std::chrono::milliseconds now)> on_sleep;
    TimePoint now() const override { return TimePoint{} + now_; }
    void sleep_for(Duration d) override {
        now_ += d;
        if (on_sleep) on_sleep(std::chrono::duration_cast<std::chrono::milliseconds>(now_));
    }

private:
    Duration now_{};
};

struct Probe {
    std::shared_ptr<platform::fake::FakeAudioHost> host = std::make_shared<platform::fake::FakeAudioHost>();
    std::shared_ptr<SleepClock> clock = std::make_shared<SleepClock>();
    Probe() {
        host->default_output = platform::AudioDevice{"out", "speakers"};
        host->output_config = platform::StreamConfig{1000, 1, platform::SampleFormat::F32};
    }
    // Delivers 50 samples of 0.5 at each poll for which `deliver(ms)` says so.
    std::string run(std::uint64_t seconds, std::function<bool(long)> deliver) {
        clock->on_sleep = [this, deliver](std::chrono::milliseconds now) {
            if (deliver(static_cast<long>(now.count()))) host->feed(0, std::vector<float>(50, 0.5f));
        };
        std::ostringstream out;
        auto s = meeting::loopback_probe(seconds, *host, out, clock);
        EXPECT_TRUE(s) << s.error().display();
        return out.str();
    }
};

TEST(LoopbackProbe, ZeroSecondsReportsNothingAndCallsItContinuous) {
    Probe p;
    EXPECT_EQ(p.run(0, [](long) { return true; }),
              "loopback open: speakers @ 1000 Hz — probing for 0s (play something, then stop it)\n"
              "\ntotal: 0 samples (0.0s of a nominal 0s at 1000 Hz)\n"
              "gaps:  <250ms: 0   250ms-1s: 0   1-5s: 0   >5s: 0\n"
              "verdict: continuous delivery — the zero-padding is dormant insurance on this device\n");
}

TEST(LoopbackProbe, SilentDriverAndBurstyDriver) {
    Probe quiet;
    const std::string q = quiet.run(10, [](long) { return false; });
    EXPECT_NE(q.find("  t=  1s  samples/s=     0  rms=0.0000  (no callbacks — the silence gap)\n"), std::string::npos)
        << q;
    EXPECT_NE(q.find("  t= 10s  samples/s=     0"), std::string::npos) << q;
    EXPECT_NE(q.find("gaps:  <250ms: 0   250ms-1s: 0   1-5s: 0   >5s: 1\n"), std::string::npos) << q;
    EXPECT_TRUE(q.ends_with("verdict: this driver goes quiet — the meeting zero-padding is load-bearing here\n")) << q;

    Probe bursty;  // every third poll empty: 100 ms gaps only
    const std::string b = bursty.run(2, [](long ms) { return ms % 150 != 0; });
    EXPECT_NE(b.find("  t=  1s  samples/s=   700  rms=0.5000\n"), std::string::npos) << b;
    EXPECT_NE(b.find("gaps:  <250ms: 13   250ms-1s: 0"), std::string::npos) << b;
    EXPECT_TRUE(b.ends_with("continuous delivery — the zero-padding is dormant insurance on this device\n")) << b;

    Probe gap;  // 550 ms without callbacks in the middle
    const std::string g = gap.run(2, [](long ms) { return ms < 700 || ms > 1200; });
    EXPECT_NE(g.find("250ms-1s: 1"), std::string::npos) << g;
    EXPECT_NE(g.find("total: 1450 samples (1.4s of a nominal 2s at 1000 Hz)"), std::string::npos) << g;
}

TEST(LoopbackProbe, NoOutputDeviceFailsBeforeAnyOutput) {
    Probe p;
    p.host->default_output.reset();
    std::ostringstream out;
    auto s = meeting::loopback_probe(3, *p.host, out, p.clock);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().display(), "no default output device — nothing to capture loopback from");
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(meeting::probe_seconds(nullptr), 10u);
    EXPECT_EQ(meeting::probe_seconds("+5"), 5u);
    EXPECT_EQ(meeting::probe_seconds("5s"), 10u);
    EXPECT_EQ(meeting::probe_seconds(""), 10u);
}

}  // namespace
