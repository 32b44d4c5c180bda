#include "audio/resample.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <limits>

namespace zorvik::audio {

namespace {

constexpr int kPhases = 64;
constexpr int kTaps = 32;
using PolyphaseBank = std::array<std::array<float, kTaps>, kPhases>;

PolyphaseBank build_bank(double ratio) {
    constexpr float kPi = 3.1415927f;
    constexpr float kTwoPi = 6.2831855f;
    float cutoff = float(ratio) * 0.5f * 0.95f;
    float g = cutoff + cutoff;
    PolyphaseBank bank{};
    for (int p = 0; p < kPhases; ++p) {
        float r = float(p) * 0.015625f;
        auto& taps = bank[std::size_t(p)];
        for (int j = 0; j < kTaps; ++j) {
            float t = ((float(j - 16) + 1.0f) - r) * g;
            float sinc = std::fabs(t) < 1e-6f ? 1.0f : std::sin(kPi * t) / (kPi * t);
            // The window is centred half a tap after the sinc; kept so on purpose.
            float a = std::clamp((float(j) - r) * kTwoPi / 31.0f, 0.0f, kTwoPi);
            float w = 0.42f - 0.5f * std::cos(a) + 0.08f * std::cos(2.0f * a);
            taps[std::size_t(j)] = w * sinc;
        }
        float sum = 0.0f;
        for (float t : taps) sum += t;
        if (std::fabs(sum) > FLT_EPSILON)
            for (float& t : taps) t /= sum;
    }
    return bank;
}

std::int64_t floor_to_i64(double v) {
    if (std::isnan(v)) return 0;
    double f = std::floor(v);
    if (f >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (f < -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(f);
}

std::vector<float> interpolate(std::span<const float> x, std::uint32_t rate) {
    const double ratio = 16000.0 / double(rate);
    const double want = double(x.size()) * ratio;
    std::uint64_t len =
        want >= 18446744073709551616.0 ? std::numeric_limits<std::uint64_t>::max() : std::uint64_t(want);
    if (len == 0) return {};
    const PolyphaseBank bank = build_bank(ratio);
    const std::int64_t n = std::int64_t(x.size());
    std::vector<float> out(std::size_t(len), 0.0f);
    for (std::uint64_t i = 0; i < len; ++i) {
        double pos = double(i) / ratio;
        std::int64_t base = floor_to_i64(pos);
        double near = std::round((pos - double(base)) * 64.0);
        std::size_t phase = near <= 0.0 ? 0 : std::min<std::size_t>(std::size_t(near), kPhases - 1);
        const auto& taps = bank[phase];
        float y = 0.0f;
        std::int64_t first = base - 15;
        if (first >= 0 && first + kTaps <= n) {
            const float* p = x.data() + first;
            for (int j = 0; j < kTaps; ++j) y += taps[std::size_t(j)] * p[j];
        } else {
            // Edge samples are repeated past either end.
            for (int j = 0; j < kTaps; ++j) {
                std::int64_t k = std::clamp<std::int64_t>(first + j, 0, n - 1);
                y += taps[std::size_t(j)] * x[std::size_t(k)];
            }
        }
        out[std::size_t(i)] = y;
    }
    return out;
}

std::vector<float> block_average(std::span<const float> x, std::uint32_t k) {
    std::vector<float> out;
    out.reserve((x.size() + k - 1) / k);
    for (std::size_t i = 0; i < x.size(); i += k) {
        std::size_t end = std::min<std::size_t>(i + k, x.size());
        float sum = 0.0f;
        for (std::size_t j = i; j < end; ++j) sum += x[j];
        out.push_back(sum / float(end - i));
    }
    return out;
}

}  // namespace

Resampler16k::Resampler16k(std::uint32_t rate) : rate_(rate), ratio_(rate == 0 ? 0.0 : 16000.0 / double(rate)) {
    if (rate != 0 && rate != kTargetRate && rate % kTargetRate != 0) {
        const PolyphaseBank bank = build_bank(ratio_);
        bank_.assign(bank.begin(), bank.end());
    }
}

void Resampler16k::push(std::span<const float> samples, std::vector<float>& out) {
    if (samples.empty() || rate_ == 0) return;
    if (seen_ == 0) first_ = samples.front();
    seen_ += samples.size();
    if (rate_ == kTargetRate) {
        out.insert(out.end(), samples.begin(), samples.end());
        return;
    }
    if (rate_ % kTargetRate == 0) {
        const std::uint32_t k = rate_ / kTargetRate;
        for (float x : samples) {
            sum_ += x;
            if (++in_block_ == k) {
                out.push_back(sum_ / float(k));
                sum_ = 0.0f;
                in_block_ = 0;
            }
        }
        return;
    }
    held_.insert(held_.end(), samples.begin(), samples.end());
    emit_ready(out, false);
}

void Resampler16k::finish(std::vector<float>& out) {
    if (seen_ == 0 || rate_ == 0 || rate_ == kTargetRate) return;
    if (rate_ % kTargetRate == 0) {
        if (in_block_ > 0) out.push_back(sum_ / float(in_block_));
        sum_ = 0.0f;
        in_block_ = 0;
        return;
    }
    emit_ready(out, true);
}

void Resampler16k::emit_ready(std::vector<float>& out, bool at_end) {
    const double want = double(seen_) * ratio_;
    const std::uint64_t len =
        want >= 18446744073709551616.0 ? std::numeric_limits<std::uint64_t>::max() : std::uint64_t(want);
    const std::int64_t n = std::int64_t(seen_);
    for (; next_ < len; ++next_) {
        double pos = double(next_) / ratio_;
        std::int64_t base = floor_to_i64(pos);
        std::int64_t first = base - 15;
        // Before the end, an output waits until every tap it reads has arrived.
        if (!at_end && first + kTaps > n) break;
        double near = std::round((pos - double(base)) * 64.0);
        std::size_t phase = near <= 0.0 ? 0 : std::min<std::size_t>(std::size_t(near), kPhases - 1);
        const auto& taps = bank_[phase];
        float y = 0.0f;
        for (int j = 0; j < kTaps; ++j) {
            const std::int64_t k = std::clamp<std::int64_t>(first + j, 0, n - 1);
            const float x = k < std::int64_t(held_start_) ? first_ : held_[std::size_t(k - std::int64_t(held_start_))];
            y += taps[std::size_t(j)] * x;
        }
        out.push_back(y);
    }
    // Only what the next output can still read stays.
    const std::int64_t keep_from = std::max<std::int64_t>(0, floor_to_i64(double(next_) / ratio_) - 16);
    if (keep_from > std::int64_t(held_start_) + 65536) {
        const std::size_t drop =
            std::min<std::size_t>(held_.size(), std::size_t(keep_from - std::int64_t(held_start_)));
        held_.erase(held_.begin(), held_.begin() + std::ptrdiff_t(drop));
        held_start_ += drop;
    }
}

std::vector<float> resample_to_16k(std::span<const float> samples, std::uint32_t rate) {
    if (samples.empty()) return {};
    if (rate == kTargetRate) return {samples.begin(), samples.end()};
    // A rate of 0 is outside the contract; an empty result is the harmless answer.
    if (rate == 0) return {};
    if (rate % kTargetRate == 0) return block_average(samples, rate / kTargetRate);
    return interpolate(samples, rate);
}

}  // namespace zorvik::audio
