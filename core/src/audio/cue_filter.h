#pragma once
// Notches at the two cue tones, blended in and out over 4 ms, so a cue played while the
// microphone records does not end up in the transcript's audio.
#include <array>
#include <cstdint>

namespace zorvik::audio {

inline constexpr float kCueLowHz = 329.6f;
inline constexpr float kCueHighHz = 493.9f;

struct NotchSection {
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float s1 = 0, s2 = 0;

    float run(float in) {
        float out = b0 * in + s1;
        s1 = b1 * in - a1 * out + s2;
        s2 = b2 * in - a2 * out;
        return out;
    }
};

struct CueFilter {
    std::array<NotchSection, 4> sections;  // two at the low tone, then two at the high one
    float mix = 0.0f;
    float step = 0.0f;
    bool engaged = false;
    std::uint64_t window_seen = 0;

    static CueFilter for_rate(std::uint32_t rate);

    // Judged once per block: `window_end` is filter_until_us, `now` the engine clock.
    void begin_block(std::uint64_t window_end, std::uint64_t now);
    float apply(float x);
};

}  // namespace zorvik::audio
