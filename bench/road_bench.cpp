// The dictation road's own overhead: from key release to the paste chord sent, minus the
// recogniser's decode, with cleanup by rules only. Reported from the `transcript` timings,
// with and without the paste's fixed waits (25 ms before the chord, 8 ms after each of its
// four events), which the insertion must keep.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine/dictation.h"
#include "engine/main_loop.h"
#include "fake_audio.h"
#include "fake_clipboard.h"
#include "fake_focus.h"
#include "fake_input.h"

using namespace zorvik;
using namespace zorvik::engine;
namespace fs = std::filesystem;

namespace {

// Answers at once, so the road's own work is all that is measured.
class InstantRecognizer : public Recognizer {
public:
    Status decode(const asr::RecogniserParams&, const std::vector<float>&) override { return {}; }
    std::vector<asr::Segment> segments() const override {
        asr::Segment s;
        s.text = " so um the build passes now and I think we can ship it";
        s.no_speech_prob = 0.02f;
        return {s};
    }
};

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

void BM_RoadOverhead(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / ("zorvik-road-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    setenv("ZORVIK_HISTORY", (dir / "history.jsonl").c_str(), 1);

    auto host = std::make_shared<platform::fake::FakeAudioHost>();
    host->default_input = platform::AudioDevice{"mic0", "Bench Mic"};
    host->inputs = std::vector<platform::AudioDevice>{*host->default_input};
    host->input_config = platform::StreamConfig{48000, 2, platform::SampleFormat::F32};
    auto focus = std::make_shared<platform::fake::FakeFocus>();
    focus->foreground = platform::ForegroundWindow{1, "main.rs - Editor", 0};
    auto clipboard = std::make_shared<platform::fake::FakeClipboard>();
    auto input = std::make_shared<platform::fake::FakeInput>();

    EngineState st;
    constexpr double kPasteWaitsMs = 25 + 4 * 8;
    std::vector<double> overhead_ms, engine_ms;
    st.emit = [&](const events::Event& e) {
        if (const auto* t = std::get_if<events::Transcript>(&e.kind())) {
            overhead_ms.push_back(static_cast<double>(t->timings.total_ms - t->timings.asr_ms));
            engine_ms.push_back(overhead_ms.back() - kPasteWaitsMs);
        }
    };
    st.facilities.audio = host;
    st.facilities.uia = focus;
    uia::InsertTiming timing;  // the real chord pacing
    st.facilities.inserter = std::make_shared<uia::Inserter>(clipboard, input, timing);
    st.recognizer = std::make_shared<InstantRecognizer>();
    st.dictionary = std::make_shared<const dictionary::Dictionary>();
    st.config.cleanup_escalation = "never";
    auto [idle_tx, idle_rx] = make_channel<std::uint64_t>();
    st.microphone.idle_sender = idle_tx;

    const std::vector<float> three_seconds(48000 * 2 * 3, 0.2f);
    for (auto _ : state) {
        on_engage(st);
        host->feed(host->stream_count() - 1, three_seconds);
        on_release(st);
    }
    state.counters["overhead_p50_ms"] = percentile(overhead_ms, 0.50);
    state.counters["overhead_p99_ms"] = percentile(overhead_ms, 0.99);
    state.counters["engine_p50_ms"] = percentile(engine_ms, 0.50);
    st.facilities.inserter.reset();
    fs::remove_all(dir);
}
BENCHMARK(BM_RoadOverhead)->Iterations(50)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
