// Recogniser and voice-activity cost.
//
//   asr_bench [benchmark flags]         Google Benchmark cases (needs ZORVIK_BENCH_MODEL,
//                                       a model with base.en's dimensions; VAD cases need
//                                       ZORVIK_VAD_MODEL)
//   asr_bench --once MODEL AUDIO.f32 THREADS PROMPT
//                                       one process run the way whisper-cli runs: load the
//                                       model, decode the file once, print the text
#include <benchmark/benchmark.h>
#include <whisper.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "asr/asr.h"
#include "vad/vad.h"

using namespace zorvik;

namespace {

void quiet(ggml_log_level, const char*, void*) {}

std::vector<float> read_f32(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<float> v;
    float x;
    while (in.read(reinterpret_cast<char*>(&x), 4)) v.push_back(x);
    return v;
}

// Speech-like audio when no file is given: a voiced buzz with gaps.
std::vector<float> synthetic(double seconds) {
    std::vector<float> v(static_cast<std::size_t>(seconds * 16000));
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double t = static_cast<double>(i) / 16000.0;
        const bool voiced = std::fmod(t, 2.0) < 1.4;
        v[i] = voiced ? static_cast<float>(0.3 * std::sin(2 * M_PI * 140 * t) * std::sin(2 * M_PI * 3 * t)) : 0.0f;
    }
    return v;
}

std::vector<float> bench_audio() {
    if (const char* a = std::getenv("ZORVIK_BENCH_AUDIO")) return read_f32(a);
    return synthetic(10.0);
}

void BM_Decode(benchmark::State& state) {
    const char* path = std::getenv("ZORVIK_BENCH_MODEL");
    if (path == nullptr) {
        state.SkipWithError("set ZORVIK_BENCH_MODEL to a model with base.en's dimensions");
        return;
    }
    whisper_log_set(quiet, nullptr);
    auto model = asr::load_speech_model(path, quiet_logger());
    if (!model) {
        state.SkipWithError(model.error().display().c_str());
        return;
    }
    auto st = asr::create_whisper_state(*model);
    const auto audio = bench_audio();
    const double seconds = static_cast<double>(audio.size()) / 16000.0;
    auto params = asr::asr_params(seconds, "Zorvik, whisper.cpp, gRPC");
    params.n_threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        if (!st->decode(params, audio)) state.SkipWithError("decode failed");
    }
    state.counters["rtf"] = benchmark::Counter(seconds * static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Decode)
    ->Arg(2)
    ->Arg(static_cast<int>(std::thread::hardware_concurrency()))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Detection cost per second of audio, over the buffer lengths the chunker sees.
void BM_VadDetect(benchmark::State& state) {
    if (std::getenv("ZORVIK_VAD_MODEL") == nullptr) {
        state.SkipWithError("set ZORVIK_VAD_MODEL to the Silero model");
        return;
    }
    whisper_log_set(quiet, nullptr);
    vad::Chunker c = vad::load_vad_chunker(quiet_logger());
    if (c.mode() != vad::ChunkingMode::Vad) {
        state.SkipWithError("the Silero model did not load");
        return;
    }
    const auto audio = synthetic(static_cast<double>(state.range(0)));
    for (auto _ : state) {
        c.buffer = audio;
        c.consumed = 0;
        benchmark::DoNotOptimize(vad::chunk_by_vad(c, false));
    }
    // Reported as seconds of compute per second of audio.
    state.counters["cost_per_audio_s"] =
        benchmark::Counter(static_cast<double>(state.range(0)) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VadDetect)->Arg(5)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime();

int run_once(const std::string& model_path, const std::string& audio_path, int threads, const std::string& prompt) {
    whisper_log_set(quiet, nullptr);
    auto model = asr::load_speech_model(model_path, quiet_logger());
    if (!model) {
        std::cerr << model.error().display() << "\n";
        return 1;
    }
    auto st = asr::create_whisper_state(*model);
    if (!st) return 1;
    const auto audio = read_f32(audio_path);
    auto params = asr::asr_params(static_cast<double>(audio.size()) / 16000.0, prompt);
    params.n_threads = threads;
    if (!st->decode(params, audio)) return 1;
    for (const auto& s : st->segments()) std::cout << s.text << " [no speech " << s.no_speech_prob << "]";
    std::cout << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--once") return run_once(argv[2], argv[3], std::atoi(argv[4]), argv[5]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
