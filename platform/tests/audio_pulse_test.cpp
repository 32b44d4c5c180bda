#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "sound_fixture.h"
#include "zorvik/platform/audio.h"
#include "zorvik/test_support/env.h"
#include "zorvik/test_support/slow.h"

using namespace zorvik::platform;

namespace {

// Collects what a stream delivers, converted to f32.
struct Sink {
    std::mutex mu;
    std::vector<float> samples;
    int blocks = 0;
    DataCallback callback() {
        return [this](const AudioBlock& b) {
            std::lock_guard lk(mu);
            ++blocks;
            if (auto* f = std::get_if<std::span<const float>>(&b))
                samples.insert(samples.end(), f->begin(), f->end());
            else
                for (std::int16_t v : std::get<std::span<const std::int16_t>>(b))
                    samples.push_back(float(v) / 32768.0f);
        };
    }
    // A null sink renders in long blocks until a stream asks for less; wait for the flow.
    bool wait_for_flow() {
        for (int i = 0; i < 100; ++i) {
            {
                std::lock_guard lk(mu);
                if (blocks > 0) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    std::size_t size() {
        std::lock_guard lk(mu);
        return samples.size();
    }
    double rms() {
        std::lock_guard lk(mu);
        double s = 0;
        for (float v : samples) s += double(v) * v;
        return samples.empty() ? 0 : std::sqrt(s / double(samples.size()));
    }
};

std::vector<std::uint8_t> tone_wav(double hz, double secs) {
    const std::uint32_t rate = 22050;
    std::uint32_t n = std::uint32_t(rate * secs);
    std::vector<std::uint8_t> w;
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) w.push_back(std::uint8_t(v >> (8 * i)));
    };
    w.insert(w.end(), {'R', 'I', 'F', 'F'});
    put(36 + n * 2, 4);
    w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4), put(1, 2), put(1, 2), put(rate, 4), put(rate * 2, 4), put(2, 2), put(16, 2);
    w.insert(w.end(), {'d', 'a', 't', 'a'});
    put(n * 2, 4);
    for (std::uint32_t i = 0; i < n; ++i)
        put(std::uint16_t(std::int16_t(12000 * std::sin(2 * 3.14159265358979 * hz * i / rate))), 2);
    return w;
}

}  // namespace

TEST(PulseAudio, FindsTheFixtureDevices) {
    if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "no PULSE_SERVER";
    auto host = make_pulse_audio_host();
    auto inputs = host->input_devices();
    ASSERT_TRUE(inputs) << inputs.error().display();
    bool saw_mic = false;
    for (auto& d : *inputs) saw_mic |= d.id == "mic.monitor";
    EXPECT_TRUE(saw_mic);
    auto in = host->default_input_device();
    ASSERT_TRUE(in);
    EXPECT_EQ(in->id, "mic.monitor");
    auto out = host->default_output_device();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->id, "speakers");
    EXPECT_EQ(out->name, "speakers");
    auto cfg = host->default_input_config(*in);
    ASSERT_TRUE(cfg);
    EXPECT_GT(cfg->rate, 0u);
    EXPECT_GT(cfg->channels, 0u);
}

TEST(PulseAudio, PlaybackIsCapturedThroughTheOutputsMonitor) {
    if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "no PULSE_SERVER";
    fake::SoundFixtureLock lock;
    auto host = make_pulse_audio_host();
    auto out = host->default_output_device();
    ASSERT_TRUE(out);
    for (auto format : {SampleFormat::F32, SampleFormat::I16}) {
        SCOPED_TRACE(std::string(sample_format_name(format)));
        Sink sink;
        auto stream = host->build_loopback_stream(*out, StreamConfig{48000, 2, format}, sink.callback(), nullptr);
        ASSERT_TRUE(stream) << stream.error().display();
        // Built but not started: nothing arrives yet.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(sink.blocks, 0);
        ASSERT_TRUE((*stream)->start());
        ASSERT_TRUE(sink.wait_for_flow());
        std::size_t before = sink.size();
        auto wav = tone_wav(440, 0.4);
        ASSERT_TRUE(host->play_wav(wav));
        // Until the monitor has handed over more than the tone's length with the tone in it.
        (void)zorvik::test_support::eventually(
            [&] { return sink.size() - before > 2u * 48000 * 6 / 10 && sink.rms() > 0.05; }, std::chrono::seconds(10));
        stream->reset();
        // Blocks keep coming in the stream's format and carry the tone.
        EXPECT_GT(sink.size() - before, 2u * 48000 * 6 / 10);
        EXPECT_GT(sink.rms(), 0.05);
    }
}

TEST(PulseAudio, WithoutAServerEverythingSaysUnavailable) {
    const zorvik::test_support::EnvGuard no_server("PULSE_SERVER", "unix:/nonexistent/zorvik-test-socket");
    auto host = make_pulse_audio_host();
    auto inputs = host->input_devices();
    ASSERT_FALSE(inputs);
    EXPECT_EQ(inputs.error().message().rfind("sound is not available — no PulseAudio server", 0), 0u)
        << inputs.error().display();
    EXPECT_FALSE(host->default_input_device());
    EXPECT_FALSE(host->default_output_device());
    EXPECT_FALSE(host->play_wav(tone_wav(440, 0.1)));
    AudioDevice d{"mic.monitor", "x"};
    EXPECT_FALSE(host->build_input_stream(d, StreamConfig{48000, 1, SampleFormat::F32}, nullptr, nullptr));
}

TEST(WavPcm, ReadsFormatAndData) {
    auto w = tone_wav(440, 0.01);
    auto pcm = parse_wav_pcm(w);
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->rate, 22050u);
    EXPECT_EQ(pcm->channels, 1u);
    EXPECT_EQ(pcm->format, SampleFormat::I16);
    EXPECT_EQ(pcm->data.size(), w.size() - 44);

    for (std::size_t cut : {std::size_t(0), std::size_t(11), std::size_t(30), std::size_t(43)}) {
        std::vector<std::uint8_t> shortened(w.begin(), w.begin() + std::ptrdiff_t(cut));
        EXPECT_FALSE(parse_wav_pcm(shortened)) << cut;
    }
    // A data size beyond the file is limited to what is there.
    w[40] = 0xff, w[41] = 0xff, w[42] = 0xff, w[43] = 0x7f;
    pcm = parse_wav_pcm(w);
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->data.size(), w.size() - 44);
    w[20] = 2;  // not PCM
    EXPECT_FALSE(parse_wav_pcm(w));
}
