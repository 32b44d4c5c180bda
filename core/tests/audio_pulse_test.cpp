// Capture and cues against a real PulseAudio server: "./dev test" provides one whose
// default source hears what is played into the "mic" sink and whose default sink is
// "speakers".
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <regex>
#include <thread>

#include "audio/audio.h"
#include "sound_fixture.h"
#include "zorvik/platform/audio.h"
#include "zorvik/test_support/env.h"
#include "zorvik/test_support/slow.h"

using namespace zorvik;
using namespace zorvik::audio;
namespace fs = std::filesystem;

namespace {

fs::path scratch() {
    fs::path d = fs::path(ZORVIK_BINARY_DIR) / "test-scratch" / "audio";
    fs::create_directories(d);
    return d;
}

// 16-bit mono samples of a WAV written by espeak-ng.
std::vector<float> read_wav_i16(const fs::path& p, std::uint32_t& rate) {
    std::ifstream f(p, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
    auto pcm = platform::parse_wav_pcm(bytes);
    EXPECT_TRUE(pcm);
    if (!pcm) return {};
    rate = pcm->rate;
    std::vector<float> out;
    for (std::size_t i = 0; i + 1 < pcm->data.size(); i += 2 * pcm->channels)
        out.push_back(float(std::int16_t(pcm->data[i] | pcm->data[i + 1] << 8)) / 32768.0f);
    return out;
}

// rms over the 20 ms frames that are clearly not silence, and how many there are.
std::pair<double, int> active_rms(const std::vector<float>& v, std::uint32_t rate) {
    std::size_t frame = std::max<std::size_t>(rate / 50, 1);
    double sum = 0;
    std::size_t n = 0;
    int frames = 0;
    for (std::size_t i = 0; i + frame <= v.size(); i += frame) {
        double s = 0;
        for (std::size_t j = i; j < i + frame; ++j) s += double(v[j]) * v[j];
        if (std::sqrt(s / double(frame)) > 0.01) {
            sum += s;
            n += frame;
            ++frames;
        }
    }
    return {n ? std::sqrt(sum / double(n)) : 0.0, frames};
}

double power_at(const std::vector<float>& v, std::uint32_t rate, double hz) {
    double w = 2 * std::numbers::pi * hz / rate, c = 2 * std::cos(w), s1 = 0, s2 = 0;
    for (float x : v) {
        double s = x + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return (s1 * s1 + s2 * s2 - c * s1 * s2) / double(v.size());
}

bool wait_for_samples(CaptureBuffer& b) {
    for (int i = 0; i < 100; ++i) {
        {
            std::lock_guard lk(b.mu);
            if (!b.samples.empty()) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Waits until what `b` holds has sound followed by `quiet` of silence: all that was played has
// come through, however late the sound server hands it over. (Longer than a pause between words.)
bool wait_for_sound_then_quiet(CaptureBuffer& b, std::uint32_t rate,
                               std::chrono::milliseconds quiet = std::chrono::milliseconds(600)) {
    const std::size_t tail = rate * static_cast<std::size_t>(quiet.count()) / 1000;
    return zorvik::test_support::eventually(
        [&] {
            std::lock_guard lk(b.mu);
            const auto& s = b.samples;
            if (s.size() <= tail) return false;
            const auto loud = [](float x) { return std::abs(x) > 0.02f; };
            return std::any_of(s.begin(), s.end() - static_cast<std::ptrdiff_t>(tail), loud) &&
                   std::none_of(s.end() - static_cast<std::ptrdiff_t>(tail), s.end(), loud);
        },
        std::chrono::seconds(10), std::chrono::milliseconds(20));
}

fs::path speech_wav() {
    fs::path wav = scratch() / "speech.wav";
    std::string cmd = "espeak-ng -w '" + wav.string() + "' 'testing the microphone, one two three' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return wav;
}

class PulseCapture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "no PULSE_SERVER";
        lock = std::make_unique<platform::fake::SoundFixtureLock>();
        host = platform::make_pulse_audio_host();
    }
    std::unique_ptr<platform::fake::SoundFixtureLock> lock;  // released last
    std::shared_ptr<platform::AudioHost> host;
    AudioState st;
    Capturing capturing = std::make_shared<std::atomic<bool>>(true);
    SharedBuffer buffer = std::make_shared<CaptureBuffer>();
};

}  // namespace

TEST_F(PulseCapture, MicrophoneHearsSpeechPlayedIntoTheMicSink) {
    auto wav = speech_wav();
    std::uint32_t file_rate = 0;
    auto file = read_wav_i16(wav, file_rate);
    auto [file_rms, file_frames] = active_rms(file, file_rate);
    ASSERT_GT(file_frames, 20);

    auto peak = std::make_shared<std::atomic<std::uint32_t>>(0);
    testing::internal::CaptureStderr();
    auto mic = open_microphone(
        *host, capturing, buffer, peak, std::nullopt, [](const events::Event&) {}, stderr_logger(), st);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(mic) << mic.error().display();
    EXPECT_TRUE(std::regex_search(err, std::regex("^input: Monitor of mic @ [0-9]+ Hz, [0-9]+ ch, (F32|I16)\n$")))
        << err;
    EXPECT_NE(err.find(fmt::format("@ {} Hz", mic->rate)), std::string::npos);
    EXPECT_EQ(mic->device_name, "Monitor of mic");
    EXPECT_EQ(st.state(), MicState::Untested);

    ASSERT_TRUE(mic->stream->start());
    ASSERT_TRUE(wait_for_samples(*buffer));
    buffer->take();
    ASSERT_EQ(std::system(("paplay -d mic '" + wav.string() + "'").c_str()), 0);
    EXPECT_TRUE(wait_for_sound_then_quiet(*buffer, mic->rate));
    auto got = resample_to_16k(buffer->take(), mic->rate);
    mic->stream.reset();

    // The speech arrives at its own loudness and for about its own length.
    auto [got_rms, got_frames] = active_rms(got, 16000);
    EXPECT_NEAR(got_rms, file_rms, 0.25 * file_rms);
    EXPECT_GE(got_frames, file_frames * 8 / 10);
    EXPECT_LE(got_frames, file_frames * 12 / 10);
    EXPECT_EQ(st.state(), MicState::Measured);
    EXPECT_EQ(input_status(st).state, events::InputState::Live);
    EXPECT_GT(take_level_peak(*peak), 0.05f);
}

TEST_F(PulseCapture, LoopbackCapturesWhatTheDefaultOutputPlays) {
    auto wav = speech_wav();
    std::uint32_t file_rate = 0;
    auto file = read_wav_i16(wav, file_rate);
    auto [file_rms, file_frames] = active_rms(file, file_rate);

    testing::internal::CaptureStderr();
    auto loop = open_loopback(*host, capturing, buffer, stderr_logger(), st);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(loop) << loop.error().display();
    EXPECT_TRUE(std::regex_search(err, std::regex("^loopback: speakers @ [0-9]+ Hz, [0-9]+ ch, (F32|I16)\n$"))) << err;
    ASSERT_TRUE(wait_for_samples(*buffer));
    buffer->take();
    ASSERT_EQ(std::system(("paplay '" + wav.string() + "'").c_str()), 0);
    EXPECT_TRUE(wait_for_sound_then_quiet(*buffer, loop->rate));
    auto got = resample_to_16k(buffer->take(), loop->rate);
    loop->stream.reset();
    auto [got_rms, got_frames] = active_rms(got, 16000);
    EXPECT_NEAR(got_rms, file_rms, 0.25 * file_rms);
    EXPECT_GE(got_frames, file_frames * 8 / 10);
    EXPECT_EQ(st.state(), MicState::Opening);  // loopback leaves the microphone alone
}

TEST_F(PulseCapture, StartCueIsHeardOnTheSpeakers) {
    auto loop = open_loopback(*host, capturing, buffer, stderr_logger(), st);
    ASSERT_TRUE(loop) << loop.error().display();
    ASSERT_TRUE(wait_for_samples(*buffer));
    buffer->take();

    // The cue's own state, so its filter window does not touch this capture.
    AudioState cue_state;
    set_cues_enabled(true, cue_state);
    CueSlot slot([h = host] { return h; });
    play_cue(SoundCue::Start, cue_state, slot);
    EXPECT_GT(cue_state.filter_until_us.load(), 0u);
    EXPECT_TRUE(wait_for_sound_then_quiet(*buffer, loop->rate));
    auto got = buffer->take();
    loop->stream.reset();

    double low = power_at(got, loop->rate, 329.6), high = power_at(got, loop->rate, 493.9);
    double other = power_at(got, loop->rate, 1200.0);
    EXPECT_GT(low, 20 * other);
    EXPECT_GT(high, 20 * other);
    EXPECT_GT(active_rms(got, loop->rate).second, 4);  // about 128 ms of sound
}

TEST(NoSoundServer, MicrophoneOpenFailsAndNothingCrashes) {
    {
        const zorvik::test_support::EnvGuard no_server("PULSE_SERVER", "unix:/nonexistent/zorvik-test-socket");
        auto host = platform::make_pulse_audio_host();
        AudioState st;
        auto r = open_microphone(
            *host, std::make_shared<std::atomic<bool>>(true), std::make_shared<CaptureBuffer>(), nullptr, "USB Mic",
            [](const events::Event&) {}, stderr_logger(), st);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), "no default input device — is a microphone connected?");
        EXPECT_EQ(st.state(), MicState::Unavailable);
        EXPECT_TRUE(list_input_devices(*host).empty());
        auto l = open_loopback(*host, std::make_shared<std::atomic<bool>>(true), std::make_shared<CaptureBuffer>(),
                               stderr_logger(), st);
        ASSERT_FALSE(l);
        EXPECT_EQ(l.error().display(), "no default output device — nothing to capture loopback from");
        // Cues still open their windows with nothing to play them on.
        set_cues_enabled(true, st);
        CueSlot slot([h = host] { return h; });
        play_cue(SoundCue::Stop, st, slot);
        EXPECT_GT(st.mute_until_us.load(), 0u);
    }
}
