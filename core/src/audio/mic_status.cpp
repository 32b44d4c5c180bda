#include "audio/mic_status.h"

#include <fmt/format.h>

namespace zorvik::audio {

namespace {
bool silent(float rms) { return rms <= kSilenceRms; }  // NaN is not silent
}  // namespace

events::InputStatus input_status(const AudioState& st) {
    float rms = st.mic_rms.load();
    switch (st.state()) {
        case MicState::Unavailable: return {events::InputState::Unavailable, rms};
        case MicState::Untested: return {events::InputState::Untested, rms};
        case MicState::Measured: return {silent(rms) ? events::InputState::Silent : events::InputState::Live, rms};
        case MicState::Closed: return {events::InputState::Idle, rms};
        default: return {events::InputState::Waiting, rms};
    }
}

std::string input_status_text(events::InputState status, float rms) {
    switch (status) {
        case events::InputState::Idle: return "closed — it opens when you dictate";
        case events::InputState::Waiting: return "opening (a permission prompt may be waiting)";
        case events::InputState::Unavailable: return "no working input device";
        case events::InputState::Untested: return "open, nothing recorded through it yet";
        case events::InputState::Live: return fmt::format("live (rms {:.6f})", rms);
        case events::InputState::Silent: return fmt::format("open but silent (rms {:.6f})", rms);
    }
    return {};
}

std::pair<float, MicState> input_probe(const AudioState& st) { return {st.mic_rms.load(), st.state()}; }

void set_input_probe(float rms, MicState state, AudioState& st) {
    st.mic_rms.store(rms);
    st.set_state(state);
}

float take_input_level(AudioState& st) {
    float rms = st.mic_rms.load();
    MicState s = st.state();
    if (s == MicState::Unavailable || (s == MicState::Measured && silent(rms))) return rms;
    st.mic_rms.store(0.0f);
    st.set_state(MicState::Closed);
    return rms;
}

void mark_input_closed(AudioState& st) {
    st.mic_rms.store(0.0f);
    st.set_state(MicState::Closed);
}

void mark_input_opening(AudioState& st) { st.set_state(MicState::Opening); }

std::optional<std::string> input_stopped_message(AudioState& st) {
    if (st.state() != MicState::Measured || !silent(st.mic_rms.load())) return std::nullopt;
    if (st.silence_notice_sent.exchange(true)) return std::nullopt;
    return "input: the microphone recorded pure silence — check that it is not muted and that the right device is "
           "selected in settings";
}

}  // namespace zorvik::audio
