// The engine as a process: ping → pong round trip over the real pipes with the loop idle,
// and start-up to `ready` without a speech model.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "zorvik/test_support/engine.h"

namespace fs = std::filesystem;
using zorvik::test_support::Engine;
using Clock = std::chrono::steady_clock;

namespace {

void quiet_home() {
    static const fs::path home = fs::temp_directory_path() / ("zorvik-bench-" + std::to_string(getpid()));
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("ZORVIK_MODELS_DIR", (home / "models").c_str(), 1);
    unsetenv("ZORVIK_MODEL");
    unsetenv("DISPLAY");
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

void BM_PingPongRoundTrip(benchmark::State& state) {
    quiet_home();
    Engine engine({ZORVIK_CORE_EXE, "--ipc"});
    engine.until_event("permissions", std::chrono::seconds(10));
    std::vector<double> us;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        engine.send(R"({"type":"ping"})");
        engine.until_event("pong", std::chrono::seconds(5));
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    state.counters["p50_us"] = percentile(us, 0.50);
    state.counters["p99_us"] = percentile(us, 0.99);
    engine.send(R"({"type":"shutdown"})");
}
BENCHMARK(BM_PingPongRoundTrip)->Iterations(2000)->UseRealTime();

void BM_StartUpToReady(benchmark::State& state) {
    quiet_home();
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        Engine engine({ZORVIK_CORE_EXE, "--ipc"});
        engine.until_event("ready", std::chrono::seconds(10));
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        engine.close_input();
        engine.wait_exit(std::chrono::seconds(3));
    }
    state.counters["p50_ms"] = percentile(ms, 0.50);
    state.counters["max_ms"] = *std::max_element(ms.begin(), ms.end());
}
BENCHMARK(BM_StartUpToReady)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

// A front end that sends 10,000 pings in one write and reads as they come: every pong
// should arrive (the counter "pongs" is how many did).
void BM_PingBurstWithTheFrontEndReading(benchmark::State& state) {
    constexpr int kBurst = 10000;
    std::string burst;
    for (int i = 0; i < kBurst; ++i) burst += i ? "\n{\"type\":\"ping\"}" : "{\"type\":\"ping\"}";
    double received = 0;
    for (auto _ : state) {
        Engine engine({ZORVIK_CORE_EXE, "--ipc"});
        engine.until_event("ready", std::chrono::seconds(20));
        engine.send(burst);
        int pongs = 0;
        while (pongs < kBurst && !engine.until_event("pong", std::chrono::seconds(5)).empty()) ++pongs;
        received = pongs;
        engine.send(R"({"type":"shutdown"})");
    }
    state.counters["pongs"] = received;
    state.counters["sent"] = kBurst;
}
BENCHMARK(BM_PingBurstWithTheFrontEndReading)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
