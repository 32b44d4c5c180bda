#pragma once
// Delivering a run's text by the button's route, and fitting a text on one report line.
#include <string>
#include <string_view>

#include "action/action.h"

namespace zorvik::action {

inline constexpr std::size_t kInsertChars = 6000;
inline constexpr std::size_t kNotifyChars = 300;

// The bytes as UTF-8 (invalid sequences replaced), cut after `n` characters, every CR and LF
// turned into a blank, then trimmed.
std::string shorten_for_display(std::string_view bytes, std::size_t n);

// Delivers `text` and says how the run ended; `fallback` names empty output ("exited 0",
// "finished").
RunEnd route_output(OutputRoute route, std::string_view text, std::string_view fallback, const OutputTarget& target);

}  // namespace zorvik::action
