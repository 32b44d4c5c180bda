#pragma once
// The palette's eight modes and their key letters, the built-in controls of the two
// floating surfaces and which of them are hidden. Plain functions over a `Config`.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/config.h"
#include "events/records.h"
#include "zorvik/common/result.h"

namespace zorvik::hotkey {

// A palette mode; the table (palette.cpp) keeps grab, note, meeting, video, free,
// dictionary, translate, usage in that order.
struct PaletteMode {
    std::string_view id;
    std::string_view label;
    std::uint16_t action = 0;  // the built-in action the mode's key fires
    char default_key = 0;
};

// One of the 17 controls the user may hide, kept in report order.
struct BuiltinControl {
    std::string_view id;
    std::string_view surface;  // "hud" or "bar"
    std::string_view mode;     // "" for controls without a mode
    bool shown_by_default = true;
    std::string_view label;
    std::string_view detail;
};

// One upper-case ASCII letter or digit, or "{} is not a single letter or digit" quoting the
// caller's text as given.
std::expected<char, std::string> parse_button_key(std::string_view text);
std::optional<char> builtin_button_default_key(std::uint16_t action);
// A surrogate unit gives "".
std::string utf16_unit_to_string(std::uint16_t unit);

// The letter in effect per mode, in table order; stored texts that do not parse are ignored.
std::vector<char> effective_mode_keys(const config::Config& c);
bool is_control_toggled(const config::Config& c, const BuiltinControl& control);
// The refusal for a control that may never be hidden; "" for any other id.
std::string cannot_hide_message(std::string_view id);
// The trimmed label ("?" when blank) of the first palette button whose key is `letter`.
std::optional<std::string> palette_button_label_for_key(const config::Config& c, char letter);

// Applies a new hidden list and a new key table to `c`; gives the refusals, empty on success.
// A refused hidden list changes nothing; a refused key table keeps a hidden list that passed.
std::vector<std::string> validate_mode_keys(config::Config& c, const std::optional<std::vector<std::string>>& hidden,
                                            const std::optional<std::map<std::string, std::string>>& keys);

std::vector<events::ControlView> control_views(const config::Config& c);
std::vector<events::ModeKeyView> mode_key_views(const config::Config& c);
// (letter, action number) and (letter, mode label) in mode order.
std::vector<std::pair<char, std::uint16_t>> mode_key_actions(const config::Config& c);
std::vector<std::pair<char, std::string>> mode_key_labels(const config::Config& c);

}  // namespace zorvik::hotkey
