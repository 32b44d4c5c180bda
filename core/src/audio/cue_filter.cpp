#include "audio/cue_filter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace zorvik::audio {

namespace {
NotchSection notch(double f0, double rate) {
    double w0 = 2.0 * std::numbers::pi * f0 / rate;
    double alpha = std::sin(w0) / (f0 / 100.0);  // 2Q with Q = f0 / 200: a 200 Hz wide notch
    double a0 = 1.0 + alpha;
    NotchSection s;
    s.b0 = s.b2 = float(1.0 / a0);
    s.b1 = s.a1 = float(-2.0 * std::cos(w0) / a0);
    s.a2 = float((1.0 - alpha) / a0);
    return s;
}
}  // namespace

CueFilter CueFilter::for_rate(std::uint32_t rate) {
    float rf32 = float(std::max<std::uint32_t>(rate, 1));
    double rf = rf32;
    CueFilter f;
    NotchSection low = notch(double(kCueLowHz), rf);
    NotchSection high = notch(double(kCueHighHz), rf);
    f.sections = {low, low, high, high};
    f.step = std::clamp(1.0f / (rf32 * 0.004f), FLT_MIN, 1.0f);
    return f;
}

void CueFilter::begin_block(std::uint64_t window_end, std::uint64_t now) {
    bool active = window_end != 0 && now < window_end;
    if (window_end != window_seen) {
        for (auto& s : sections) s.s1 = s.s2 = 0.0f;
        if (!active) mix = 0.0f;
    }
    window_seen = window_end;
    engaged = active;
}

float CueFilter::apply(float x) {
    if (!engaged && mix <= 0.0f) return x;
    float f = x;
    for (auto& s : sections) f = s.run(f);
    mix = engaged ? std::min(mix + step, 1.0f) : std::max(mix - step, 0.0f);
    return x + (f - x) * mix;
}

}  // namespace zorvik::audio
