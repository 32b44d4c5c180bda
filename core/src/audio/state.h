#pragma once
// The microphone values that capture, cues and the status report share. The engine keeps one
// (its microphone's); each is a single atomic value, none is guarded by a lock.
#include <atomic>
#include <cstdint>

namespace zorvik::audio {

enum class MicState : std::uint8_t { Opening = 0, Unavailable = 1, Untested = 2, Measured = 3, Closed = 4 };

// Microseconds on a monotonic clock since the first time anything read it.
std::uint64_t engine_clock_us();

struct AudioState {
    std::atomic<std::uint8_t> mic_state{0};
    std::atomic<float> mic_rms{0.0f};
    // Cue windows on the engine clock; 0 means never set. Only ever raised.
    std::atomic<std::uint64_t> mute_until_us{0};
    std::atomic<std::uint64_t> filter_until_us{0};
    std::atomic<bool> cues_enabled{false};
    std::atomic<bool> close_guard{false};
    std::atomic<bool> stop_notice_sent{false};
    std::atomic<bool> silence_notice_sent{false};
    // The clock the windows are judged by; tests substitute their own.
    std::uint64_t (*clock)() = engine_clock_us;

    MicState state() const { return MicState(mic_state.load()); }
    void set_state(MicState s) { mic_state.store(std::uint8_t(s)); }
    std::uint64_t now() const { return clock(); }
};

// Stores max(current, value).
void raise_to(std::atomic<std::uint64_t>& cell, std::uint64_t value);

// Raised by the engine immediately before it drops a microphone stream itself, so the
// stream's error callback stays quiet; cleared by reset_mic_stop_notice right after.
void mark_mic_closing(AudioState& st);
void reset_mic_stop_notice(AudioState& st);

}  // namespace zorvik::audio
