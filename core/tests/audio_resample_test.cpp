#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "audio/resample.h"

using zorvik::audio::resample_to_16k;

namespace {
std::vector<float> tone(double hz, std::uint32_t rate, std::size_t n) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = float(0.5 * std::sin(2 * std::numbers::pi * hz * double(i) / rate));
    return v;
}
}  // namespace

TEST(Resample, OutputLengths) {
    struct Case {
        std::size_t n;
        std::uint32_t rate;
        std::size_t want;
    };
    for (auto c : std::vector<Case>{{44100, 44100, 16000},
                                    {123456, 44100, 44791},
                                    {2, 44100, 0},  // 0.7 of a sample
                                    {0, 44100, 0},
                                    {7, 48000, 3},
                                    {9, 48000, 3},
                                    {5, 32000, 3},
                                    {11025, 11025, 16000},
                                    {1000, 16000, 1000}}) {
        std::vector<float> in(c.n, 0.25f);
        EXPECT_EQ(resample_to_16k(in, c.rate).size(), c.want) << c.n << " @ " << c.rate;
    }
}

TEST(Resample, BlockAveragingKeepsAShortLastBlock) {
    std::vector<float> in = {1, 2, 3, 4, 5, 6, 10};
    EXPECT_EQ(resample_to_16k(in, 48000), (std::vector<float>{2, 5, 10}));
    EXPECT_EQ(resample_to_16k(in, 96000), (std::vector<float>{3.5f, 10}));
}

TEST(Resample, SixteenKilohertzIsCopied) {
    std::vector<float> in = {0.1f, -0.2f, std::nanf(""), 1e30f};
    auto out = resample_to_16k(in, 16000);
    ASSERT_EQ(out.size(), in.size());
    EXPECT_EQ(std::memcmp(out.data(), in.data(), in.size() * sizeof(float)), 0);
}

TEST(Resample, ConstantStaysConstantToTheEdges) {
    for (std::uint32_t rate : {8000u, 11025u, 22050u, 44100u, 88200u, 48000u}) {
        std::vector<float> in(rate / 10, 0.3f);
        auto out = resample_to_16k(in, rate);
        ASSERT_FALSE(out.empty());
        for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], 0.3f, 1e-6f) << rate << " at " << i;
    }
}

TEST(Resample, PassbandToneKeepsItsShapeAndAliasesAreSuppressed) {
    for (std::uint32_t rate : {44100u, 22050u, 32768u}) {
        SCOPED_TRACE(rate);
        auto out = resample_to_16k(tone(1000, rate, rate), rate);
        auto want = tone(1000, 16000, out.size());
        // Away from the edges the result is the same tone at the new rate, in phase.
        double err = 0, ref = 0;
        for (std::size_t i = 100; i + 100 < out.size(); ++i) {
            err += std::pow(out[i] - want[i], 2);
            ref += std::pow(want[i], 2);
        }
        EXPECT_LT(err / ref, 1e-3);
    }
    // 11 kHz at 44.1 kHz would fold to 5 kHz; the low-pass removes it.
    auto out = resample_to_16k(tone(11000, 44100, 44100), 44100);
    double e = 0;
    for (std::size_t i = 100; i + 100 < out.size(); ++i) e += double(out[i]) * out[i];
    EXPECT_LT(std::sqrt(e / double(out.size() - 200)), 0.01);
}

// What the recogniser hears must not move by a bit when the resampler is made faster: a
// hash of the exact output for a fixed noisy signal, taken from the plain one-sum-at-a-time
// filter.
TEST(Resample, OutputStaysTheSameToTheBit) {
    struct Case {
        std::uint32_t rate;
        std::size_t n;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {44100, 44100 * 5 + 37, 4026350694723756649ull},
        {22050, 22050 + 5, 6189327227132095186ull},
        {11025, 20, 3811837027256813906ull},
    };
    for (const Case& c : cases) {
        std::vector<float> in(c.n);
        std::uint32_t s = 12345;
        for (float& v : in) {
            s = s * 1664525u + 1013904223u;
            v = float(static_cast<std::int32_t>(s >> 8) - (1 << 23)) / float(1 << 23);
        }
        const auto out = resample_to_16k(in, c.rate);
        std::uint64_t h = 1469598103934665603ull;
        for (float f : out) {
            std::uint32_t bits;
            std::memcpy(&bits, &f, 4);
            h = (h ^ bits) * 1099511628211ull;
        }
        EXPECT_EQ(h, c.hash) << c.rate << " Hz, " << c.n << " samples";
    }
}

// Fed in pieces of any size, the conversion gives the whole-buffer result to the bit, holding
// only a few taps of input between pieces.
TEST(Resample, PiecewiseEqualsWhole) {
    for (std::uint32_t rate : {8000u, 11025u, 16000u, 22050u, 44100u, 48000u, 96000u}) {
        const std::vector<float> in = tone(440.0, rate, rate * 3 + 17);
        const std::vector<float> whole = resample_to_16k(in, rate);
        for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, in.size()}) {
            zorvik::audio::Resampler16k r(rate);
            std::vector<float> out;
            for (std::size_t i = 0; i < in.size(); i += piece)
                r.push(std::span(in).subspan(i, std::min(piece, in.size() - i)), out);
            r.finish(out);
            ASSERT_EQ(out.size(), whole.size()) << rate << " Hz in pieces of " << piece;
            EXPECT_EQ(std::memcmp(out.data(), whole.data(), whole.size() * sizeof(float)), 0)
                << rate << " Hz in pieces of " << piece;
        }
    }
}
