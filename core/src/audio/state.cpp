#include "audio/state.h"

#include <chrono>

namespace zorvik::audio {

std::uint64_t engine_clock_us() {
    using namespace std::chrono;
    static const steady_clock::time_point origin = steady_clock::now();
    auto ns = duration_cast<nanoseconds>(steady_clock::now() - origin).count();
    auto secs = std::uint64_t(ns / 1'000'000'000);
    auto sub = std::uint64_t(ns % 1'000'000'000);
    return secs * 1'000'000 + sub / 1'000;
}

void raise_to(std::atomic<std::uint64_t>& cell, std::uint64_t value) {
    std::uint64_t cur = cell.load();
    while (cur < value && !cell.compare_exchange_weak(cur, value)) {}
}

void mark_mic_closing(AudioState& st) { st.close_guard.store(true); }
void reset_mic_stop_notice(AudioState& st) { st.close_guard.store(false); }

}  // namespace zorvik::audio
