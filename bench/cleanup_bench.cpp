// The rules pass and the auto test run on every dictation; they must stay far below a
// millisecond for an ordinary utterance with a full dictionary.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "cleanup/cleanup.h"

using namespace zorvik;

namespace {

dictionary::Dictionary busy_dictionary() {
    dictionary::Dictionary d = dictionary::builtin_pack_entry();
    for (int i = 0; i < 200; ++i) d.replacements.push_back({fmt::format("word{}", i), fmt::format("Word{}", i)});
    d.extra_fillers = {"like", "basically"};
    return d;
}

std::string utterance(int words) {
    std::string s;
    for (int i = 0; i < words; ++i) s += (i % 7 == 0) ? "um " : fmt::format("word{} ", i % 300);
    return s;
}

void BM_CleanByRules(benchmark::State& state) {
    const dictionary::Dictionary d = busy_dictionary();
    const std::string raw = utterance(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(cleanup::clean_by_rules(raw, d));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CleanByRules)->Arg(30)->Arg(300)->Arg(3000)->Complexity();

void BM_EscalationDue(benchmark::State& state) {
    const dictionary::Dictionary d = busy_dictionary();
    const std::string raw = utterance(static_cast<int>(state.range(0)));
    const std::string rules = cleanup::clean_by_rules(raw, d);
    for (auto _ : state) benchmark::DoNotOptimize(cleanup::escalation_due(raw, rules));
}
BENCHMARK(BM_EscalationDue)->Arg(30)->Arg(300);

}  // namespace

BENCHMARK_MAIN();
