// Decoding cost of the heavy command lines, measured on the reader's own path.
#include "commands/commands.h"
#include "commands/stdin_reader.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <string>

using namespace zorvik;

namespace {

// A dictionary file of about `bytes` bytes, escaped as a JSON text.
std::string set_dictionary_line(std::size_t bytes) {
    std::string text = "vocabulary = [";
    for (int i = 0; text.size() < bytes; ++i) text += fmt::format("\\\"term {} é\\\", ", i);
    text += "]\\n";
    return R"({"type":"set_dictionary","text":")" + text + "\"}";
}

std::string set_config_line(int buttons) {
    std::string line = R"({"type":"set_config","sounds":true,"buttons":[)";
    for (int i = 0; i < buttons; ++i) {
        if (i) line += ",";
        line += fmt::format(
            R"({{"id":"b{0}","label":"Button {0}","key":"{1}","icon":"sparkles","where":["toolbar","palette"],)"
            R"("kind":"chain","input":"selection","wait":true,"stdout":"insert","timeout_ms":30000,)"
            R"("steps":[{{"kind":"summarize","prompt":"Summarise briefly"}},{{"kind":"command","command":"wc","args":["-w"],"timeout_ms":5000}}]}})",
            i, static_cast<char>('A' + i % 26));
    }
    return line + "]}";
}

void BM_SetDictionary1MiB(benchmark::State& state) {
    const std::string line = set_dictionary_line(1 << 20);
    for (auto _ : state) {
        auto c = cmd::deserialize_command(line);
        if (!c) state.SkipWithError("refused");
        benchmark::DoNotOptimize(c);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_SetDictionary1MiB)->Unit(benchmark::kMillisecond);

void BM_SetConfig50Buttons(benchmark::State& state) {
    const std::string line = set_config_line(50);
    for (auto _ : state) {
        auto c = cmd::deserialize_command(line);
        if (!c) state.SkipWithError("refused");
        benchmark::DoNotOptimize(c);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_SetConfig50Buttons)->Unit(benchmark::kMicrosecond);

// A malformed line of N MiB refused with its message: the time grows linearly with N.
void BM_RefuseMalformedLine(benchmark::State& state) {
    std::string line = set_dictionary_line(static_cast<std::size_t>(state.range(0)) << 20);
    line.pop_back();  // no closing brace: refused at the end
    for (auto _ : state) {
        auto c = cmd::deserialize_command(cmd::clean_command_line(line));
        if (c) state.SkipWithError("accepted");
        auto message = cmd::describe_bad_command(line, c.error());
        benchmark::DoNotOptimize(message);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RefuseMalformedLine)
    ->Arg(1)
    ->Arg(2)
    ->Arg(5)
    ->Arg(10)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
