#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <numbers>

#include "audio/cues.h"
#include "fake_audio.h"
#include "zorvik/test_support/slow.h"

using namespace zorvik;
using namespace zorvik::audio;
using platform::fake::FakeAudioHost;

namespace {

std::uint64_t g_now = 5'000'000;
std::uint64_t test_clock() { return g_now; }

std::int16_t sample_at(const std::vector<std::uint8_t>& wav, std::size_t i) {
    return std::int16_t(wav[44 + 2 * i] | wav[45 + 2 * i] << 8);
}

// Power of one frequency in a stretch of samples (Goertzel).
double power_at(const std::vector<std::uint8_t>& wav, std::size_t from, std::size_t n, double hz) {
    double w = 2 * std::numbers::pi * hz / 44100, c = 2 * std::cos(w), s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double s = sample_at(wav, from + i) + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

}  // namespace

TEST(CueSound, HeaderIsExact) {
    auto wav = synth_cue_wav(329.6f, 493.9f);
    ASSERT_EQ(wav.size(), 11332u);
    const std::uint8_t header[44] = {'R',  'I', 'F', 'F', 0x3c, 0x2c, 0,   0,   'W', 'A',  'V',  'E',  'f', 'm',  't',
                                     ' ',  16,  0,   0,   0,    1,    0,   1,   0,   0x44, 0xac, 0,    0,   0x88, 0x58,
                                     0x01, 0,   2,   0,   16,   0,    'd', 'a', 't', 'a',  0x18, 0x2c, 0,   0};
    EXPECT_EQ(std::memcmp(wav.data(), header, 44), 0);
    EXPECT_TRUE(platform::parse_wav_pcm(wav).has_value());
}

TEST(CueSound, TonesFadeAndComeInOrder) {
    for (auto [cue, first, second] :
         {std::tuple{SoundCue::Start, 329.6, 493.9}, std::tuple{SoundCue::Stop, 493.9, 329.6}}) {
        const auto& wav = cue_sound(cue);
        for (std::size_t tone = 0; tone < 2; ++tone) {
            std::size_t base = tone * 2822;
            double hz = tone == 0 ? first : second;
            SCOPED_TRACE(hz);
            EXPECT_EQ(sample_at(wav, base), 0);
            EXPECT_EQ(sample_at(wav, base + 2821), 0);
            // Sample 264 is the first at full gain; 263 is still fading in.
            for (std::size_t k : {263u, 264u, 1000u, 2557u}) {
                double full = std::sin(k / 44100.0 * 2 * std::numbers::pi * hz) * 0.18 * 32767;
                double gain = k < 264 ? k / 264.0 : 1.0;
                EXPECT_NEAR(sample_at(wav, base + k), full * gain, 1.0) << k;
            }
            // Each half holds its own tone, not the other.
            double mine = power_at(wav, base + 264, 2294, hz);
            double other = power_at(wav, base + 264, 2294, tone == 0 ? second : first);
            EXPECT_GT(mine, 50 * other);
        }
    }
}

class PlayCueTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 5'000'000;
        st.clock = test_clock;
        st.cues_enabled.store(true);
    }
    AudioState st;
    std::shared_ptr<FakeAudioHost> host = std::make_shared<FakeAudioHost>();
    CueSlot slot{[this] { return host; }};
};

TEST_F(PlayCueTest, WindowsOpenOnlyWhenCuesAreOnAndOnlyMoveForward) {
    set_cues_enabled(false, st);
    play_cue(SoundCue::Start, st, slot);
    play_cue(SoundCue::Stop, st, slot);
    EXPECT_EQ(st.filter_until_us.load(), 0u);
    EXPECT_EQ(st.mute_until_us.load(), 0u);

    set_cues_enabled(true, st);
    play_cue(SoundCue::Start, st, slot);
    EXPECT_EQ(st.filter_until_us.load(), 5'208'000u);
    g_now += 100'000;
    play_cue(SoundCue::Start, st, slot);
    EXPECT_EQ(st.filter_until_us.load(), 5'308'000u);
    play_cue(SoundCue::Stop, st, slot);
    EXPECT_EQ(st.mute_until_us.load(), 5'268'000u);
    // An earlier end never replaces a later one.
    raise_to(st.mute_until_us, 9'000'000);
    play_cue(SoundCue::Stop, st, slot);
    EXPECT_EQ(st.mute_until_us.load(), 9'000'000u);
}

TEST_F(PlayCueTest, FifthWaitingCueIsDroppedButItsWindowOpens) {
    std::mutex mu;
    std::condition_variable cv;
    bool playing = false, release = false;
    host->on_play = [&] {
        std::unique_lock lk(mu);
        playing = true;
        cv.notify_all();
        cv.wait(lk, [&] { return release; });
    };
    play_cue(SoundCue::Start, st, slot);
    {
        std::unique_lock lk(mu);
        ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(5), [&] { return playing; }));
    }
    // The sound thread is busy; four cues wait, the fifth finds no room.
    for (int i = 0; i < 4; ++i) play_cue(SoundCue::Stop, st, slot);
    g_now += 1'000;
    play_cue(SoundCue::Start, st, slot);
    EXPECT_EQ(st.filter_until_us.load(), 5'209'000u);
    {
        std::lock_guard lk(mu);
        release = true;
    }
    cv.notify_all();
    zorvik::test_support::eventually([&] { return host->played().size() >= 5; }, std::chrono::seconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto played = host->played();
    ASSERT_EQ(played.size(), 5u);
    EXPECT_EQ(played[0], cue_sound(SoundCue::Start));
    for (int i = 1; i < 5; ++i) EXPECT_EQ(played[std::size_t(i)], cue_sound(SoundCue::Stop));
}

TEST(CueSlotTest, NoHostStillOpensWindows) {
    AudioState st;
    st.cues_enabled.store(true);
    CueSlot slot{[] { return std::shared_ptr<platform::AudioHost>(); }};
    play_cue(SoundCue::Stop, st, slot);
    EXPECT_GT(st.mute_until_us.load(), 0u);
}
