#include "meeting/probe.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstring>

#include "audio/capture.h"

namespace zorvik::meeting {

std::uint64_t probe_seconds(const char* arg) {
    if (arg == nullptr) return 10;
    std::string_view s(arg);
    if (s.starts_with('+')) s.remove_prefix(1);
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return 10;
    return n;
}

namespace {
void count_gap(std::uint64_t ms, std::uint32_t (&buckets)[4]) {
    if (ms < 250)
        ++buckets[0];
    else if (ms < 1000)
        ++buckets[1];
    else if (ms < 5000)
        ++buckets[2];
    else
        ++buckets[3];
}
}  // namespace

Status loopback_probe(std::uint64_t seconds, platform::AudioHost& host, std::ostream& out,
                      std::shared_ptr<Clock> clock) {
    auto active = std::make_shared<std::atomic<bool>>(true);
    auto buffer = std::make_shared<audio::CaptureBuffer>();
    audio::AudioState state;
    auto opened = audio::open_loopback(host, active, buffer, quiet_logger(), state);
    if (!opened) return std::unexpected(opened.error());
    const std::uint32_t rate = opened->rate;
    out << fmt::format("loopback open: {} @ {} Hz — probing for {}s (play something, then stop it)\n",
                       opened->device_name, rate, seconds);
    out.flush();
    const auto start = clock->now();
    auto whole_seconds = [&] {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(clock->now() - start).count());
    };
    std::uint64_t total = 0, in_second = 0, silent_ms = 0, next = 1;
    double sum = 0.0;
    std::uint32_t gaps[4] = {0, 0, 0, 0};
    while (whole_seconds() < seconds) {
        clock->sleep_for(std::chrono::milliseconds(50));
        std::vector<float> got = buffer->take();
        if (got.empty()) {
            silent_ms += 50;
        } else {
            if (silent_ms > 0) {
                count_gap(silent_ms, gaps);
                silent_ms = 0;
            }
            total += got.size();
            in_second += got.size();
            for (float s : got) sum += static_cast<double>(s) * static_cast<double>(s);
        }
        if (whole_seconds() >= next) {
            const double rms = in_second > 0 ? std::sqrt(sum / static_cast<double>(in_second)) : 0.0;
            out << fmt::format("  t={:>3}s  samples/s={:>6}  rms={:.4f}{}\n", next, in_second, rms,
                               in_second == 0 ? "  (no callbacks — the silence gap)" : "");
            out.flush();
            in_second = 0;
            sum = 0.0;
            ++next;
        }
    }
    if (silent_ms > 0) count_gap(silent_ms, gaps);
    active->store(false);
    opened->stream.reset();
    out << fmt::format("\ntotal: {} samples ({:.1f}s of a nominal {}s at {} Hz)\n", total,
                       static_cast<double>(total) / rate, seconds, rate);
    out << fmt::format("gaps:  <250ms: {}   250ms-1s: {}   1-5s: {}   >5s: {}\n", gaps[0], gaps[1], gaps[2], gaps[3]);
    if (gaps[1] == 0 && gaps[2] == 0 && gaps[3] == 0)
        out << "verdict: continuous delivery — the zero-padding is dormant insurance on this device\n";
    else
        out << "verdict: this driver goes quiet — the meeting zero-padding is load-bearing here\n";
    out.flush();
    return {};
}

}  // namespace zorvik::meeting
