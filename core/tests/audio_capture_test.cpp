#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>

#include "audio/capture.h"
#include "fake_audio.h"

using namespace zorvik;
using namespace zorvik::audio;
using platform::AudioDevice;
using platform::SampleFormat;
using platform::StreamConfig;
using platform::StreamErrorKind;
using platform::fake::FakeAudioHost;

namespace {

std::uint64_t g_now = 1'000'000;
std::uint64_t test_clock() { return g_now; }

struct Notices {
    std::vector<std::string> got;
    events::Emit sink() {
        return [this](const events::Event& e) {
            if (const auto* error = std::get_if<events::Error>(&e.kind())) got.push_back(error->message);
        };
    }
};

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 1'000'000;
        st.clock = test_clock;
        host.default_input = AudioDevice{"default-src", "Default Mic"};
        host.default_output = AudioDevice{"default-sink", "Speakers"};
    }

    // Opens the microphone with the given device config; returns the stream's index.
    OpenedStream open_mic(StreamConfig cfg, std::optional<std::string_view> name = std::nullopt) {
        host.input_config = cfg;
        auto r = open_microphone(host, capturing, buffer, peak, name, notices.sink(), stderr_logger(), st);
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().display());
        return r ? std::move(*r) : OpenedStream{};
    }

    std::vector<float> feed(std::size_t stream, std::vector<float> block) {
        host.feed(stream, std::span<const float>(block));
        return buffer->take();
    }

    AudioState st;
    FakeAudioHost host;
    Capturing capturing = std::make_shared<std::atomic<bool>>(true);
    SharedBuffer buffer = std::make_shared<CaptureBuffer>();
    LevelPeak peak = std::make_shared<std::atomic<std::uint32_t>>(0);
    Notices notices;
};

std::vector<float> sine(float hz, std::uint32_t rate, std::size_t n, float amp = 0.5f, std::size_t offset = 0) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = amp * float(std::sin(2.0 * std::numbers::pi * hz * double(i + offset) / rate));
    return v;
}

double rms(std::span<const float> v) {
    double s = 0;
    for (float x : v) s += double(x) * x;
    return v.empty() ? 0 : std::sqrt(s / double(v.size()));
}

}  // namespace

TEST_F(CaptureTest, MixesFramesToMonoInEitherFormat) {
    struct Case {
        std::uint16_t channels;
        std::vector<float> f32;
        std::vector<std::int16_t> i16;
        std::vector<float> want;
    };
    const std::vector<Case> cases = {
        {1, {0.25f, -0.5f}, {}, {0.25f, -0.5f}},
        // A short last frame is still divided by the full channel count.
        {2, {1.0f, 3.0f, 2.0f, 4.0f, 5.0f}, {}, {2.0f, 3.0f, 2.5f}},
        {3, {0.3f, 0.3f, 0.3f, 0.6f}, {}, {0.3f, 0.2f}},
        {2, {}, {16384, -16384, 8192, 8192, -32768}, {0.0f, 0.25f, -0.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        std::size_t idx = host.stream_count();
        auto s = open_mic({48000, c.channels, c.i16.empty() ? SampleFormat::F32 : SampleFormat::I16});
        if (c.i16.empty())
            host.feed(idx, std::span<const float>(c.f32));
        else
            host.feed(idx, std::span<const std::int16_t>(c.i16));
        auto got = buffer->take();
        ASSERT_EQ(got.size(), c.want.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], c.want[i]) << i;
    }
}

TEST_F(CaptureTest, MeasuresLevelPeakAndRestartsAfterAPause) {
    auto s = open_mic({48000, 1, SampleFormat::F32});
    EXPECT_EQ(st.state(), MicState::Untested);

    feed(0, std::vector<float>(100, 0.5f));
    EXPECT_EQ(st.state(), MicState::Measured);
    EXPECT_FLOAT_EQ(st.mic_rms.load(), 0.5f);
    // The peak only rises between readings, and a NaN never becomes it.
    feed(0, {0.1f, -0.75f, std::nanf("")});
    EXPECT_FLOAT_EQ(take_level_peak(*peak), 0.75f);
    feed(0, {0.2f});
    EXPECT_FLOAT_EQ(take_level_peak(*peak), 0.2f);

    // A block discarded with capturing lowered restarts the level.
    capturing->store(false);
    EXPECT_TRUE(feed(0, std::vector<float>(10, 0.9f)).empty());
    capturing->store(true);
    feed(0, std::vector<float>(50, 0.1f));
    EXPECT_FLOAT_EQ(st.mic_rms.load(), 0.1f);
    feed(0, std::vector<float>(50, 0.3f));
    EXPECT_NEAR(st.mic_rms.load(), std::sqrt((50 * 0.01 + 50 * 0.09) / 100.0), 1e-6);
}

TEST_F(CaptureTest, BlockInsideTheMuteWindowChangesNothing) {
    auto s = open_mic({48000, 2, SampleFormat::F32});
    st.mic_rms.store(0.25f);
    st.set_state(MicState::Untested);
    raise_to(st.mute_until_us, g_now + 168'000);

    EXPECT_TRUE(feed(0, {0.5f, 0.5f, 0.7f, 0.7f}).empty());
    EXPECT_EQ(st.state(), MicState::Untested);
    EXPECT_FLOAT_EQ(st.mic_rms.load(), 0.25f);
    EXPECT_EQ(peak->load(), 0u);

    g_now += 168'000;  // the window has ended
    EXPECT_EQ(feed(0, {0.5f, 0.5f}), std::vector<float>{0.5f});
    EXPECT_EQ(st.state(), MicState::Measured);
}

TEST_F(CaptureTest, FilterWindowRampsTheNotchesInAndOut) {
    const std::uint32_t rate = 48000;
    auto s = open_mic({rate, 1, SampleFormat::F32});
    const std::size_t ramp = 192;  // 4 ms at 48 kHz

    // Outside any window the samples pass bit for bit.
    auto tone = sine(329.6f, rate, 4800);
    EXPECT_EQ(feed(0, tone), tone);

    raise_to(st.filter_until_us, g_now + 208'000);
    auto in = sine(329.6f, rate, 4800, 0.5f, 4800);
    auto out = feed(0, in);
    // The first filtered sample carries only one step of the filter.
    EXPECT_NEAR(out[0], in[0], 0.01f);
    // Once fully in, the cue tone is mostly gone; a speech-band tone is not.
    EXPECT_LT(rms(std::span(out).subspan(2400)), 0.1 * rms(std::span(in).subspan(2400)));
    auto voice = sine(1500.0f, rate, 4800);
    auto voice_out = feed(0, voice);
    EXPECT_GT(rms(std::span(voice_out).subspan(2400)), 0.8 * rms(std::span(voice).subspan(2400)));

    // After the window the blend ramps back out over 4 ms, then passes bit for bit again.
    g_now += 208'000;
    auto after = sine(329.6f, rate, 960);
    auto after_out = feed(0, after);
    EXPECT_NE(after_out[10], after[10]);
    for (std::size_t i = ramp + 2; i < after.size(); ++i) ASSERT_EQ(after_out[i], after[i]) << i;
}

TEST_F(CaptureTest, NewWindowEndResetsTheSections) {
    const std::uint32_t rate = 44100;
    auto s = open_mic({rate, 1, SampleFormat::F32});
    raise_to(st.filter_until_us, g_now + 208'000);
    feed(0, sine(493.9f, rate, 4410));  // mix reaches 1, sections hold state

    // A second Start cue: the sections restart from zero, the blend stays in.
    raise_to(st.filter_until_us, g_now + 300'000);
    auto block = sine(700.0f, rate, 512);
    auto got = feed(0, block);
    CueFilter fresh = CueFilter::for_rate(rate);
    fresh.mix = 1.0f;
    fresh.begin_block(st.filter_until_us.load(), g_now);
    for (std::size_t i = 0; i < block.size(); ++i) ASSERT_EQ(got[i], fresh.apply(block[i])) << i;

    // A new end that has already passed drops the blend at once: no ramp out.
    g_now += 400'000;
    raise_to(st.filter_until_us, g_now - 1);
    auto plain = sine(329.6f, rate, 256);
    EXPECT_EQ(feed(0, plain), plain);
}

TEST(CueFilterTest, RateZeroBuildsAsOneHertz) {
    CueFilter a = CueFilter::for_rate(0), b = CueFilter::for_rate(1);
    EXPECT_EQ(a.step, 1.0f);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(a.sections[i].b0, b.sections[i].b0);
        EXPECT_EQ(a.sections[i].a1, b.sections[i].a1);
        EXPECT_EQ(a.sections[i].a2, b.sections[i].a2);
    }
    EXPECT_FLOAT_EQ(CueFilter::for_rate(48000).step, 1.0f / 192.0f);
}

TEST_F(CaptureTest, LoopbackBufferIsCappedPerBlock) {
    auto r = open_loopback(host, capturing, buffer, stderr_logger(), st);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_TRUE(host.stream(0).loopback);
    EXPECT_TRUE(host.stream(0).started);
    EXPECT_EQ(r->rate, 48000u);
    EXPECT_EQ(r->device_name, "Speakers");
    const std::vector<float> block(64, 0.5f);  // 32 stereo frames

    buffer->samples.assign(kLoopbackCap - 1, 0.0f);
    host.feed(0, std::span<const float>(block));
    EXPECT_EQ(buffer->samples.size(), kLoopbackCap - 1 + 32);

    buffer->samples.assign(kLoopbackCap, 0.0f);
    host.feed(0, std::span<const float>(block));
    EXPECT_EQ(buffer->samples.size(), kLoopbackCap);

    buffer->samples.clear();
    host.feed(0, std::span<const float>(block));
    EXPECT_EQ(buffer->samples.size(), 32u);
    // Loopback never touches the microphone's state.
    EXPECT_EQ(st.state(), MicState::Opening);
}

TEST_F(CaptureTest, StopNoticeComesOncePerOpeningAndOnlyForFatalErrors) {
    auto s = open_mic({48000, 1, SampleFormat::F32});
    testing::internal::CaptureStderr();
    for (auto k : {StreamErrorKind::DeviceChanged, StreamErrorKind::RealtimeDenied, StreamErrorKind::Xrun})
        host.raise_error(0, k, "transient");
    EXPECT_EQ(st.state(), MicState::Untested);
    EXPECT_TRUE(notices.got.empty());

    // While the engine drops the stream itself, errors are only logged.
    mark_mic_closing(st);
    host.raise_error(0, StreamErrorKind::DeviceNotAvailable, "closing");
    EXPECT_EQ(st.state(), MicState::Untested);
    reset_mic_stop_notice(st);

    host.raise_error(0, StreamErrorKind::DeviceNotAvailable, "Entity killed");
    host.raise_error(0, StreamErrorKind::Backend, "again");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("audio stream error: transient\n"), std::string::npos);
    EXPECT_NE(err.find("audio stream error: closing\n"), std::string::npos);
    EXPECT_NE(err.find("audio stream error: again\n"), std::string::npos);
    EXPECT_EQ(st.state(), MicState::Unavailable);
    ASSERT_EQ(notices.got.size(), 1u);
    EXPECT_EQ(notices.got[0],
              "input: the microphone stream stopped (Entity killed) — nothing can be recorded until it is reopened; "
              "choose the microphone again in Settings to do that");

    // Opening again allows one more notice.
    auto s2 = open_mic({48000, 1, SampleFormat::F32});
    host.raise_error(1, StreamErrorKind::PermissionDenied, "denied");
    EXPECT_EQ(notices.got.size(), 2u);
}

TEST_F(CaptureTest, ConfiguredDeviceIsMatchedIgnoringAsciiCaseOnly) {
    host.inputs =
        std::vector<AudioDevice>{{"a", "Built-in Mic"}, {"b", std::nullopt}, {"c", "USB Mic"}, {"d", "Micro Ä"}};
    struct Case {
        std::optional<std::string_view> configured;
        std::string want_id;
        bool not_found_line;
    };
    const std::vector<Case> cases = {
        {"usb MIC", "c", false},           {"USB Mic", "c", false},    {"MICRO Ä", "d", false},
        {"micro ä", "default-src", true},  // non-ASCII letters are compared as they are
        {"USB Mic ", "default-src", true}, {"", "default-src", false}, {std::nullopt, "default-src", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.configured.value_or("<none>")));
        testing::internal::CaptureStderr();
        auto s = open_mic({44100, 2, SampleFormat::I16}, c.configured);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(host.config_requests().back(), c.want_id);
        std::string line = fmt::format("input: configured device {} not found — using the system default\n",
                                       c.configured.value_or(""));
        EXPECT_EQ(err.find(line) != std::string::npos, c.not_found_line) << err;
    }
    // The open line names the device, rate, channels and format.
    testing::internal::CaptureStderr();
    auto s = open_mic({44100, 2, SampleFormat::I16}, "usb mic");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "input: USB Mic @ 44100 Hz, 2 ch, I16\n");
    EXPECT_EQ(s.device_name, "USB Mic");
    EXPECT_EQ(s.rate, 44100u);

    // A list that cannot be read falls back to the default with the line.
    host.inputs.reset();
    testing::internal::CaptureStderr();
    auto d = open_mic({44100, 2, SampleFormat::I16}, "USB Mic");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not found"), std::string::npos);
    EXPECT_EQ(host.config_requests().back(), "default-src");
}

TEST_F(CaptureTest, OpenFailuresLeaveTheMicrophoneUnavailable) {
    auto attempt = [&] {
        st.set_state(MicState::Closed);
        return open_microphone(host, capturing, buffer, peak, std::nullopt, notices.sink(), stderr_logger(), st);
    };
    host.input_config = std::unexpected(Error("format query refused"));
    auto r = attempt();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "format query refused");
    EXPECT_EQ(st.state(), MicState::Unavailable);

    host.input_config = StreamConfig{48000, 1, SampleFormat::F32};
    host.build_error = Error("device busy");
    r = attempt();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "device busy");
    EXPECT_EQ(st.state(), MicState::Unavailable);

    host.build_error.reset();
    host.default_input.reset();
    r = attempt();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "no default input device — is a microphone connected?");
    EXPECT_EQ(st.state(), MicState::Unavailable);

    // A device without a readable name is "unknown".
    host.default_input = AudioDevice{"x", std::nullopt};
    r = attempt();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->device_name, "unknown");
    EXPECT_FALSE(host.stream(0).started);  // the caller starts it
}

TEST_F(CaptureTest, LoopbackOpenFailures) {
    auto attempt = [&] { return open_loopback(host, capturing, buffer, stderr_logger(), st); };

    host.output_config = std::unexpected(Error("no mix format"));
    auto r = attempt();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "loopback: Speakers offered no output config (no mix format)");

    // The first offered range is used at its highest rate.
    host.output_ranges = {{2, 8000, 96000, SampleFormat::I16}, {1, 44100, 44100, SampleFormat::F32}};
    testing::internal::CaptureStderr();
    r = attempt();
    ASSERT_TRUE(r);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "loopback: Speakers @ 96000 Hz, 2 ch, I16\n");
    EXPECT_EQ(r->rate, 96000u);

    host.start_error = Error("stream refused");
    r = attempt();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "loopback stream would not start: stream refused");
    EXPECT_TRUE(host.stream(host.stream_count() - 1).dropped);

    host.default_output.reset();
    r = attempt();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "no default output device — nothing to capture loopback from");
}

TEST_F(CaptureTest, ListsReadableDeviceNamesInOrder) {
    host.inputs = std::vector<AudioDevice>{{"a", "One"}, {"b", std::nullopt}, {"c", "Two"}};
    EXPECT_EQ(list_input_devices(host), (std::vector<std::string>{"One", "Two"}));
    host.inputs.reset();
    EXPECT_TRUE(list_input_devices(host).empty());
}
