#pragma once
// Bounds on what one setting may hold, so every file the engine saves is one it reads back.
#include <cstddef>
#include <optional>
#include <string>

#include "config/config.h"

namespace zorvik::config {

// Bytes in one text value (a language, a command, a prompt, an id).
inline constexpr std::size_t kMaxSettingTextBytes = 64 * 1024;
// Items in one list (buttons, integrations, hidden ids, arguments, steps).
inline constexpr std::size_t kMaxSettingItems = 1000;

// The first value over its bound, named by its key ("translate_language is 5242880 bytes, over
// the limit of 65536"), or nothing when every value fits.
std::optional<std::string> setting_over_bounds(const Config& c);

// The same for a list's length alone, for a caller that checks before it does any work.
std::optional<std::string> list_over_bounds(std::string_view key, std::size_t items);

}  // namespace zorvik::config
