// Every key on the desktop passes through the listener's handler inside the hook, which holds
// up the input while it runs: a key event must cost well under a microsecond.
#include <benchmark/benchmark.h>

#include "hotkey/hotkey.h"

using namespace zorvik;
using namespace zorvik::hotkey;

namespace {

KeyTable palette_keys() {
    KeyTable t;
    for (std::uint16_t k = 0x41; k <= 0x5A; ++k)
        t.push_back({k, {ActionKind::Custom, std::string("button-") + static_cast<char>(k)}});
    return t;
}

// Typing with the chords idle: the common case.
void BM_OnKeyEventTyping(benchmark::State& state) {
    auto [ctx, crx] = make_channel<ListenerCommand>();
    auto [etx, erx] = make_channel<HotkeyEvent>();
    ListenerState s =
        make_listener_state(*parse_binding("Ctrl+Win").binding, *parse_binding("Ctrl+Shift").binding, palette_keys(),
                            build_action_key_table({}), std::move(crx), std::move(etx), false);
    Millis now = 0;
    s.clock = [&now] { return now; };
    std::uint16_t k = 0x41;
    for (auto _ : state) {
        now += 30;
        benchmark::DoNotOptimize(on_key_event(s, k, true));
        benchmark::DoNotOptimize(on_key_event(s, k, false));
        k = k == 0x5A ? 0x41 : static_cast<std::uint16_t>(k + 1);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_OnKeyEventTyping);

// A full hold of the dictation chord with an action key: four machine steps each.
void BM_ChordHoldWithAction(benchmark::State& state) {
    DictationMachine d(*parse_binding("Ctrl+Win").binding, palette_keys(), build_action_key_table({}));
    PaletteMachine p(*parse_binding("Ctrl+Shift").binding, palette_keys());
    Millis now = 0;
    const std::pair<std::uint16_t, bool> keys[] = {{0xA2, true},  {0x5B, true},  {0x58, true},
                                                   {0x58, false}, {0x5B, false}, {0xA2, false}};
    for (auto _ : state) {
        for (auto [vk, down] : keys) {
            now += 200;
            benchmark::DoNotOptimize(dictation_step(d, vk, down, now));
            benchmark::DoNotOptimize(palette_step(p, vk, down, now));
        }
    }
    state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(BM_ChordHoldWithAction);

}  // namespace
BENCHMARK_MAIN();
