#include <gtest/gtest.h>

#include <cmath>

#include "audio/mic_status.h"

using namespace zorvik;
using namespace zorvik::audio;

TEST(MicStatus, StatusAndTextFromStateAndLevel) {
    const float above = std::nextafter(kSilenceRms, 1.0f);
    struct Case {
        std::uint8_t state;
        float rms;
        events::InputState want;
        std::string text;
    };
    const std::vector<Case> cases = {
        {0, 0.0f, events::InputState::Waiting, "opening (a permission prompt may be waiting)"},
        {1, 0.0f, events::InputState::Unavailable, "no working input device"},
        {2, 0.0f, events::InputState::Untested, "open, nothing recorded through it yet"},
        {3, 0.0123456f, events::InputState::Live, "live (rms 0.012346)"},
        {3, kSilenceRms, events::InputState::Silent, "open but silent (rms 0.000001)"},
        {3, above, events::InputState::Live, "live (rms 0.000001)"},
        {3, std::nanf(""), events::InputState::Live, "live (rms nan)"},
        {4, 0.0f, events::InputState::Idle, "closed — it opens when you dictate"},
        {9, 0.0f, events::InputState::Waiting, "opening (a permission prompt may be waiting)"},
    };
    for (const auto& c : cases) {
        AudioState st;
        st.mic_state.store(c.state);
        st.mic_rms.store(c.rms);
        auto [status, rms] = input_status(st);
        EXPECT_EQ(status, c.want) << int(c.state) << " " << c.rms;
        EXPECT_TRUE(rms == c.rms || std::isnan(c.rms));
        EXPECT_EQ(input_status_text(status, rms), c.text);
    }
}

TEST(MicStatus, TakeInputLevelKeepsAMissingOrSilentDeviceVisible) {
    struct Case {
        MicState state;
        float rms;
        events::InputState after;
    };
    for (auto c : std::vector<Case>{{MicState::Measured, 0.2f, events::InputState::Idle},
                                    {MicState::Untested, 0.0f, events::InputState::Idle},
                                    {MicState::Measured, 0.0f, events::InputState::Silent},
                                    {MicState::Measured, std::nanf(""), events::InputState::Idle},
                                    {MicState::Unavailable, 0.0f, events::InputState::Unavailable}}) {
        AudioState st;
        set_input_probe(c.rms, c.state, st);
        float got = take_input_level(st);
        EXPECT_TRUE(got == c.rms || (std::isnan(got) && std::isnan(c.rms)));
        EXPECT_EQ(input_status(st).state, c.after);
    }
}

TEST(MicStatus, SilenceNoticeComesOncePerProcess) {
    AudioState st;
    set_input_probe(0.3f, MicState::Measured, st);
    EXPECT_FALSE(input_stopped_message(st));
    set_input_probe(0.0f, MicState::Measured, st);
    auto first = input_stopped_message(st);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first,
              "input: the microphone recorded pure silence — check that it is not muted and that the right device is "
              "selected in settings");
    EXPECT_FALSE(input_stopped_message(st));
    mark_input_closed(st);
    set_input_probe(0.0f, MicState::Measured, st);
    EXPECT_FALSE(input_stopped_message(st));
}

TEST(MicStatus, MarksAndProbe) {
    AudioState st;
    EXPECT_EQ(input_status(st).state, events::InputState::Waiting);
    EXPECT_EQ(input_status(st).rms, 0.0f);
    set_input_probe(0.5f, MicState::Measured, st);
    auto saved = input_probe(st);
    mark_input_closed(st);
    EXPECT_EQ(input_status(st).state, events::InputState::Idle);
    EXPECT_EQ(input_status(st).rms, 0.0f);
    mark_input_opening(st);
    EXPECT_EQ(input_status(st).state, events::InputState::Waiting);
    set_input_probe(saved.first, saved.second, st);
    EXPECT_EQ(input_status(st).state, events::InputState::Live);
    EXPECT_EQ(input_status(st).rms, 0.5f);
}
