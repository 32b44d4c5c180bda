#pragma once
// Push-to-talk dictation: engage starts listening, release recognises, cleans and pastes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/engine_state.h"
#include "zorvik/common/text.h"

namespace zorvik::engine {

inline constexpr std::uint64_t kTooShortMs = 250;

void on_engage(EngineState& st);
void on_release(EngineState& st);
// An action chord (or the toolbar) picked an action while the loop may be listening.
void on_action(EngineState& st, hotkey::ActionId action, bool& stop);

// Makes the caller one more user of the microphone and opens it when it is closed.
void acquire_microphone(EngineState& st, std::optional<std::string> device);
// A capture stream on `device` (the system default when absent) feeding the engine's buffer and
// meter, built but not started; the microphone's state is left to the caller.
Result<audio::OpenedStream> open_input_stream(EngineState& st, const std::optional<std::string>& device);

// Whole milliseconds of `samples` at `rate`, without overflow.
std::uint64_t audio_length_ms(std::size_t samples, std::uint32_t rate);

bool has_line_break(std::string_view text);

// The blocked-insertion kind of a paste error, if it is one.
std::optional<events::InsertBlockReason> insert_block_reason(const Error& error);
// Emits `insert_blocked` for the two blocked-insertion kinds; nothing for other errors.
void report_insert_blocked(const events::Emit& emit, const Error& error);

}  // namespace zorvik::engine
