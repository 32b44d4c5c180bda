// Conversion to 16 kHz. The "audio_s/s" counter is seconds of audio converted per second
// of one core; the target is at least 500.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "audio/capture.h"
#include "audio/resample.h"

using namespace zorvik::audio;

namespace {

constexpr double kSeconds = 10.0;

std::vector<float> noise(std::size_t n) {
    std::vector<float> v(n);
    std::uint32_t x = 12345;
    for (auto& s : v) {
        x = x * 1664525u + 1013904223u;
        s = float(x >> 8) / float(1u << 24) - 0.5f;
    }
    return v;
}

// Mono buffer at `rate` straight into the converter.
void BM_ResampleMono(benchmark::State& state) {
    auto rate = std::uint32_t(state.range(0));
    auto in = noise(std::size_t(rate * kSeconds));
    for (auto _ : state) benchmark::DoNotOptimize(resample_to_16k(in, rate));
    state.counters["audio_s/s"] =
        benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ResampleMono)->Arg(48000)->Arg(44100)->Arg(22050)->Unit(benchmark::kMillisecond);

// 48 kHz stereo device frames as the capture callback sees them (down-mix, cue filter in
// the pass-through state) and then the conversion of the whole buffer.
void BM_Stereo48kCaptureAndResample(benchmark::State& state) {
    auto frames = noise(std::size_t(48000 * 2 * kSeconds));
    zorvik::audio::AudioState st;
    for (auto _ : state) {
        auto capturing = std::make_shared<std::atomic<bool>>(true);
        auto buffer = std::make_shared<CaptureBuffer>();
        LoopbackCallback cb(st, capturing, buffer, 48000, 2);
        const std::size_t block = 960;  // 10 ms of stereo
        for (std::size_t i = 0; i < frames.size(); i += block)
            cb(zorvik::platform::AudioBlock(
                std::span<const float>(frames).subspan(i, std::min(block, frames.size() - i))));
        benchmark::DoNotOptimize(resample_to_16k(buffer->take(), 48000));
    }
    state.counters["audio_s/s"] =
        benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Stereo48kCaptureAndResample)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
