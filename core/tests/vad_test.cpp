#include "vad/vad.h"

#include <gtest/gtest.h>

#include "zorvik/test_support/env.h"
#include "zorvik/test_support/shared_models.h"
#include <whisper.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include <fmt/format.h>

namespace fs = std::filesystem;
using namespace zorvik::vad;

namespace {

std::vector<float> ramp(std::size_t n) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i);
    return v;
}

Chunker vad_chunker_without_model() {
    Chunker c;
    c.fixed_window = false;  // the cutting rule does not need the detector itself
    return c;
}

TEST(TakeSegments, NotFinalDefersSegmentsNearTheEnd) {
    struct Case {
        float end_cs;
        std::size_t chunks;
    };
    // A 100,000-sample buffer: a segment must end 6,400 samples before the end to go out.
    for (const auto& [end_cs, chunks] : std::vector<Case>{{585.0f, 1}, {585.0625f, 0}, {600.0f, 0}}) {
        auto c = vad_chunker_without_model();
        c.buffer = ramp(100000);
        const auto out = take_segments(c, {{100.0f, end_cs}, {50.0f, 590.0f}}, false);
        EXPECT_EQ(out.size(), chunks) << end_cs;
    }
    auto c = vad_chunker_without_model();
    c.buffer = ramp(100000);
    // An unready segment holds back the later ones too.
    const auto out = take_segments(c, {{0.0f, 620.0f}, {100.0f, 200.0f}}, false);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(c.buffer.size(), 100000u);
    EXPECT_EQ(c.consumed, 0u);
}

TEST(TakeSegments, TakenSegmentsBecomeChunksAndGapsAreDropped) {
    auto c = vad_chunker_without_model();
    c.buffer = ramp(100000);
    const auto out = take_segments(c, {{100.0f, 200.0f}, {300.0f, 400.0f}}, false);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].start, 16000u);
    EXPECT_EQ(out[0].samples.size(), 16000u);
    EXPECT_EQ(out[0].samples.front(), 16000.0f);
    EXPECT_EQ(out[1].start, 48000u);
    EXPECT_EQ(out[1].samples.front(), 48000.0f);
    EXPECT_EQ(out[1].samples.back(), 63999.0f);
    EXPECT_EQ(c.buffer.size(), 36000u);
    EXPECT_EQ(c.consumed, 64000u);

    // Offsets keep counting from the first sample ever fed.
    c.buffer.resize(100000, 0.5f);
    const auto more = take_segments(c, {{10.0f, 20.0f}}, true);
    ASSERT_EQ(more.size(), 1u);
    EXPECT_EQ(more[0].start, 64000u + 1600u);
}

TEST(TakeSegments, SkipsEmptyAndClampsOutOfRangeTimes) {
    auto c = vad_chunker_without_model();
    c.buffer = ramp(32000);
    const auto out = take_segments(c, {{50.0f, 50.0f}, {-10.0f, 20.0f}, {150.0f, 1e30f}, {NAN, 10.0f}}, true);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].start, 0u);
    EXPECT_EQ(out[0].samples.size(), 3200u);
    EXPECT_EQ(out[1].start, 24000u);
    EXPECT_EQ(out[1].samples.size(), 8000u);  // limited to the buffer
    EXPECT_TRUE(c.buffer.empty());
}

TEST(TakeSegments, OverlappingSegmentNeverRepeatsAudio) {
    auto c = vad_chunker_without_model();
    c.buffer = ramp(64000);
    const auto out = take_segments(c, {{0.0f, 200.0f}, {150.0f, 300.0f}}, true);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].start, 32000u);
    EXPECT_EQ(out[1].samples.size(), 16000u);
    EXPECT_EQ(out[1].samples.front(), 32000.0f);
}

TEST(TakeSegments, NoSegments) {
    struct Case {
        std::size_t buffered;
        bool final;
        std::size_t left;
        std::uint64_t consumed;
    };
    for (const auto& k :
         std::vector<Case>{{80000, false, 80000, 0}, {80001, false, 16000, 64001}, {90000, true, 0, 90000}}) {
        auto c = vad_chunker_without_model();
        c.buffer = ramp(k.buffered);
        EXPECT_TRUE(take_segments(c, {}, k.final).empty());
        EXPECT_EQ(c.buffer.size(), k.left) << k.buffered;
        EXPECT_EQ(c.consumed, k.consumed) << k.buffered;
        if (k.left == 16000) { EXPECT_EQ(c.buffer.front(), 64001.0f); }
    }
}

TEST(ChunkByEnergy, FixedWindows) {
    Chunker c;  // no context: fixed windows
    c.buffer.assign(447999, 0.0f);
    EXPECT_TRUE(chunk_by_energy(c, false).empty());
    const auto last = chunk_by_energy(c, true);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].samples.size(), 447999u);

    Chunker s;
    s.buffer.assign(448000, 0.0f);  // digital silence: the first window wins the tie
    const auto one = chunk_by_energy(s, false);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].samples.size(), 432800u);
    EXPECT_EQ(s.buffer.size(), 15200u);
    EXPECT_EQ(s.consumed, 432800u);

    // Loud everywhere but one quiet tenth of a second: the cut lands in its middle.
    Chunker q;
    q.buffer.assign(460000, 0.5f);
    for (std::size_t i = 440000; i < 441600; ++i) q.buffer[i] = 0.0f;
    const auto cut = chunk_by_energy(q, false);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].samples.size(), 440800u);

    // Exactly 28 s buffered: the last window would reach past the samples (here into quiet spare
    // room), so it cannot win; the half-quiet window before it does.
    Chunker edge;
    edge.buffer.assign(448800, 0.0f);
    std::fill(edge.buffer.begin(), edge.buffer.begin() + 447200, 0.5f);
    edge.buffer.resize(448000);
    const auto at_edge = chunk_by_energy(edge, false);
    ASSERT_EQ(at_edge.size(), 1u);
    EXPECT_EQ(at_edge[0].samples.size(), 447200u);

    // Infinite energy everywhere: no window qualifies, cut at 28 s.
    Chunker inf;
    inf.buffer.assign(450000, 1e30f);
    const auto hard = chunk_by_energy(inf, false);
    ASSERT_EQ(hard.size(), 1u);
    EXPECT_EQ(hard[0].samples.size(), 448000u);

    Chunker big;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-0.3f, 0.3f);
    big.buffer.resize(900000);
    for (auto& x : big.buffer) x = d(rng);
    const auto two = chunk_by_energy(big, false);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].start, two[0].samples.size());
    EXPECT_GE(big.buffer.size(), 4000u);
    EXPECT_LE(big.buffer.size(), 34400u);
    EXPECT_EQ(big.consumed + big.buffer.size(), 900000u);
}

TEST(Chunker, WithoutAModelFallsBackToFixedWindowsAndSaysSoOnce) {
    zorvik::test_support::EnvGuard vad_model("ZORVIK_VAD_MODEL", "/nonexistent/silero.bin");
    whisper_log_set([](ggml_log_level, const char*, void*) {}, nullptr);
    testing::internal::CaptureStderr();
    Chunker c = load_vad_chunker(zorvik::stderr_logger());
    c.buffer.assign(500000, 0.0f);
    const auto chunks = chunk_by_energy(c, false);
    const auto rest = flush_chunks(c);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.mode(), ChunkingMode::FixedWindow);
    EXPECT_EQ(to_string(c.mode()), "FixedWindow");
    EXPECT_EQ(err, "vad: failed to load VAD model at /nonexistent/silero.bin - falling back to fixed 28s windows\n");
    EXPECT_TRUE(chunk_by_vad(c, false).empty());
    ASSERT_EQ(chunks.size(), 1u);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(chunks[0].samples.size() + rest[0].samples.size(), 500000u);
    EXPECT_TRUE(flush_chunks(c).empty());
}

// ---- with the real Silero model and espeak-ng speech ----

fs::path silero() { return zorvik::test_support::shared_model(zorvik::test_support::kSileroModel); }

std::vector<float> speak(const std::string& text, const fs::path& dir) {
    const fs::path wav = dir / "s.wav", raw = dir / "s.raw";
    const std::string cmd =
        fmt::format("espeak-ng -w '{}' '{}' && sox '{}' -r 16000 -c 1 -e floating-point -b 32 -t raw '{}'",
                    wav.string(), text, wav.string(), raw.string());
    if (std::system(cmd.c_str()) != 0) return {};
    std::ifstream in(raw, std::ios::binary);
    std::vector<float> v(fs::file_size(raw) / 4);
    in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * 4));
    return v;
}

std::size_t first_loud(const std::vector<float>& v) {
    for (std::size_t i = 0; i < v.size(); ++i)
        if (std::fabs(v[i]) > 0.02f) return i;
    return v.size();
}

double rms(const std::vector<float>& v) {
    double s = 0;
    for (float x : v) s += static_cast<double>(x) * x;
    return v.empty() ? 0 : std::sqrt(s / static_cast<double>(v.size()));
}

TEST(Chunker, SileroSplitsSpokenPhrasesAtTheirOffsets) {
    const fs::path model = silero();
    if (model.empty()) GTEST_SKIP() << "no Silero model in ../shared/models";
    if (std::system("command -v espeak-ng >/dev/null && command -v sox >/dev/null") != 0)
        GTEST_SKIP() << "espeak-ng or sox missing";
    const zorvik::test_support::TempDir tmp("vad");
    const std::filesystem::path dir = tmp.path();
    fs::create_directories(dir);

    std::vector<float> audio(24000, 0.0f);  // 1.5 s of silence first
    std::vector<std::size_t> speech_starts;
    for (const char* phrase : {"the quick brown fox jumps over the lazy dog", "please open the settings window",
                               "seven apples and three pears"}) {
        const auto s = speak(phrase, dir);
        ASSERT_FALSE(s.empty()) << phrase;
        speech_starts.push_back(audio.size() + first_loud(s));
        audio.insert(audio.end(), s.begin(), s.end());
        audio.insert(audio.end(), 32000, 0.0f);  // 2 s apart
    }

    Chunker c = [&] {
        zorvik::test_support::EnvGuard vad_model("ZORVIK_VAD_MODEL", model.string());
        whisper_log_set([](ggml_log_level, const char*, void*) {}, nullptr);
        return load_vad_chunker(zorvik::stderr_logger());
    }();
    ASSERT_EQ(c.mode(), ChunkingMode::Vad);

    // Fed in 5 s blocks with a cut after each: every detection runs over the whole buffer, and
    // on a busy machine each one is slow, so the blocks are few.
    std::vector<Chunk> chunks;
    for (std::size_t i = 0; i < audio.size(); i += 80000) {
        const auto end = std::min(audio.size(), i + 80000);
        c.buffer.insert(c.buffer.end(), audio.begin() + static_cast<std::ptrdiff_t>(i),
                        audio.begin() + static_cast<std::ptrdiff_t>(end));
        if (c.buffer.size() >= 24000)
            for (auto& ch : chunk_by_vad(c, false)) chunks.push_back(std::move(ch));
    }
    for (auto& ch : flush_chunks(c)) chunks.push_back(std::move(ch));

    std::vector<Chunk> spoken;
    for (auto& ch : chunks)
        if (rms(ch.samples) > 0.005) spoken.push_back(std::move(ch));
    ASSERT_EQ(spoken.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        const double got = static_cast<double>(spoken[k].start) / 16000.0;
        const double want = static_cast<double>(speech_starts[k]) / 16000.0;
        EXPECT_NEAR(got, want, 0.3) << "phrase " << k;
        // Every chunk is a copy of the audio at its offset.
        EXPECT_EQ(spoken[k].samples[100], audio[spoken[k].start + 100]);
    }
    EXPECT_EQ(c.consumed, audio.size());
}

}  // namespace
