#pragma once
// The microphone's reported status, its texts, and the one-time pure-silence notice.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "audio/state.h"
#include "events/records.h"

namespace zorvik::audio {

// An rms at or below this is silence.
inline constexpr float kSilenceRms = 1e-6f;

// The reported view: the state with the current level alongside.
events::InputStatus input_status(const AudioState& st);
std::string input_status_text(events::InputState state, float rms);

std::pair<float, MicState> input_probe(const AudioState& st);
void set_input_probe(float rms, MicState state, AudioState& st);

// Called right after an idle close: a missing or silent device stays visible.
float take_input_level(AudioState& st);
void mark_input_closed(AudioState& st);
void mark_input_opening(AudioState& st);

// The pure-silence notice, once per process.
std::optional<std::string> input_stopped_message(AudioState& st);

}  // namespace zorvik::audio
