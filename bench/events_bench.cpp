// Event output: emit cost on the calling thread and writer throughput into a pipe that a
// reader drains, for a small (`level`), a medium (`transcript`) and a large (`config` with 50
// buttons) event.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "events/output.h"
#include "events/events.h"

using namespace zorvik;
using Clock = std::chrono::steady_clock;

namespace {

events::Event small_event() { return events::Level{0.1f}; }

events::Event medium_event() {
    return events::Transcript{
        "um so the the build is green and the deploy went out at three",
        "So the build is green and the deploy went out at three.",
        "rules",
        events::Insertion::Paste,
        2350,
        events::Timings{3, 1, 410, 2, 18, 436},
        events::FocusRecord{"code", "main.rs — zorvik", "Edit", "editor", "code <Edit> \"editor\""}};
}

events::Event large_event() {
    events::Config c;
    c.path = "/home/u/.zorvik/config.toml";
    c.hotkey = "Ctrl+Alt+Space";
    c.palette_hotkey = "Ctrl+Alt+P";
    c.model = "base.en";
    c.dictionary_path = "/home/u/.zorvik/dictionary.toml";
    c.default_cleanup_endpoint = "https://api.example.com/v1";
    c.cleanup_escalation = "auto";
    c.translate_language = "German";
    c.disabled_apps = {"keepassxc", "1password"};
    for (int i = 0; i < 50; ++i) {
        events::ButtonView b;
        b.id = "button-" + std::to_string(i);
        b.label = "Button number " + std::to_string(i);
        b.key = std::string(1, static_cast<char>('A' + i % 26));
        b.icon = "sparkles";
        b.where = {"toolbar", "palette"};
        b.kind = "chain";
        b.wait = true;
        b.stdout_mode = "insert";
        b.timeout_ms = 30000;
        b.input = "selection";
        b.steps = {{"summarize", "", "Summarise this briefly, keep names", "", "", {}, 20000},
                   {"command", "", "", "", "wc", {"-w"}, 5000}};
        c.buttons.push_back(std::move(b));
    }
    return c;
}

events::Event make(int size) {
    switch (size) {
        case 0: return small_event();
        case 1: return medium_event();
        default: return large_event();
    }
}

// A pipe whose read end a thread drains, and a line writer that writes and flushes into it
// the way standard output is written.
struct DrainedPipe {
    int fds[2] = {-1, -1};
    FILE* out = nullptr;
    std::thread reader;
    std::atomic<std::uint64_t> bytes{0};
    std::mutex mu;

    DrainedPipe() {
        if (pipe(fds) != 0) std::abort();
        out = fdopen(fds[1], "w");
        reader = std::thread([this] {
            std::vector<char> buf(1 << 16);
            for (;;) {
                const ssize_t n = read(fds[0], buf.data(), buf.size());
                if (n <= 0) return;
                bytes += static_cast<std::uint64_t>(n);
            }
        });
    }
    ~DrainedPipe() {
        std::fclose(out);
        reader.join();
        close(fds[0]);
    }
    events::EventQueue::LineWriter writer() {
        return [this](std::string_view line) {
            std::lock_guard lk(mu);
            const bool ok = std::fwrite(line.data(), 1, line.size(), out) == line.size();
            return std::fflush(out) == 0 && ok;
        };
    }
};

void wait_drained(events::EventQueue& q) {
    while (!q.flush(std::chrono::seconds(5))) std::this_thread::yield();
}

double percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    const auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

// Time spent in emit on the calling thread (serialise + offer). The queue is emptied every
// 256 events outside the measured time, so the figures are those of a reader that keeps up.
void BM_EmitCost(benchmark::State& state) {
    DrainedPipe pipe;
    events::EventQueue queue(pipe.writer());
    std::atomic<int> dropped{0};
    events::IpcEventSink sink(queue, [&](std::string_view) { ++dropped; });
    const events::Event event = make(static_cast<int>(state.range(0)));
    std::vector<double> us;
    us.reserve(1 << 20);
    std::size_t n = 0;
    for (auto _ : state) {
        events::Event copy = event;  // the emitter hands over an event it built
        const auto t0 = Clock::now();
        sink.emit(std::move(copy));
        const auto dt = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(dt);
        if (us.size() < us.capacity()) us.push_back(dt * 1e6);
        if (++n % 256 == 0) wait_drained(queue);
    }
    wait_drained(queue);
    state.counters["p50_us"] = percentile(us, 0.50);
    state.counters["p99_us"] = percentile(us, 0.99);
    state.counters["dropped"] = dropped.load();
    state.counters["line_bytes"] = static_cast<double>(events::event_line(event).size());
}
BENCHMARK(BM_EmitCost)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"size"})->UseManualTime();

// Lines per second from the queue through the writer thread into a draining reader.
void BM_WriterThroughput(benchmark::State& state) {
    const std::string line = events::event_line(make(static_cast<int>(state.range(0))));
    constexpr int kLines = 20000;
    std::uint64_t total = 0;
    for (auto _ : state) {
        DrainedPipe pipe;
        events::EventQueue queue(pipe.writer());
        const auto t0 = Clock::now();
        for (int i = 0; i < kLines; ++i) {
            while (queue.offer_line(line) != events::EventQueue::Offer::Accepted) std::this_thread::yield();
        }
        wait_drained(queue);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        total += kLines;
    }
    state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriterThroughput)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgNames({"size"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
