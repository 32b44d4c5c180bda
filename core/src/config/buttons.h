#pragma once
// The checks of the settings file's buttons and chain steps, the status list the config
// view shows, and turning the buttons of a settings command into stored entries.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/settings_records.h"
#include "config/entries.h"
#include "events/records.h"

namespace zorvik::config {

enum class OutputRoute { Insert, Clipboard, Notify, Ignore };
enum class InputSource { Selection, Clipboard, Image };
enum class StepKind { Ocr, Translate, Summarize, Prompt, Webhook, Command };
// The word a step kind has in config.toml ("ocr", "translate", …).
std::string_view step_kind_name(StepKind k);
enum class ButtonKind { Webhook, Command, Chain };

std::optional<OutputRoute> parse_stdout_route(std::string_view text);
std::optional<InputSource> parse_input_source(std::string_view text);

// One accepted chain step, holding only what its kind needs.
struct Step {
    StepKind kind = StepKind::Ocr;
    std::optional<std::string> language;  // translate
    std::string text;                     // prompt: the instruction; webhook: the integration
    std::string command;
    std::vector<std::string> args;
    std::uint64_t timeout_ms = 30000;
    friend bool operator==(const Step&, const Step&) = default;
};

// One accepted button.
struct Action {
    std::string id;
    std::string label;
    std::string key;  // one upper-case letter or digit, or empty
    std::string icon;
    ButtonKind kind = ButtonKind::Webhook;
    std::string integration;
    std::string command;
    std::vector<std::string> args;
    std::uint64_t timeout_ms = 30000;
    bool wait = true;
    OutputRoute stdout_route = OutputRoute::Insert;
    std::vector<Step> steps;
    InputSource input = InputSource::Selection;
    std::optional<char16_t> key_char;
    bool on_toolbar = false;
    bool on_palette = false;
    bool on_history = false;
    bool approved = false;
    friend bool operator==(const Action&, const Action&) = default;
};

using KeyPair = std::pair<char16_t, std::string>;  // an accepted button's key and id
using ModeKey = std::pair<char, std::string>;      // a palette mode's letter and label

// The accepted button, or the refusal text.
std::expected<Action, std::string> validate_button(const ButtonEntry& b, std::span<const std::string> accepted_ids,
                                                   std::span<const KeyPair> accepted_keys,
                                                   std::span<const std::string> integration_names,
                                                   std::span<const ModeKey> mode_keys);

// The trimmed id, or "#" and the 1-based position when it is absent or blank.
std::string button_display_id(const ButtonEntry& b, std::size_t position);

struct ActionList {
    std::vector<Action> actions;
    std::vector<std::string> problems;  // "button {}: {}" with the display id
};
ActionList build_action_list(const std::vector<ButtonEntry>& buttons, std::span<const std::string> integration_names,
                             std::span<const ModeKey> mode_keys);

std::vector<KeyPair> collect_button_keys(std::span<const Action> accepted);
events::StepView step_spec_from_entry(const StepEntry& s);
std::vector<events::ButtonView> build_button_statuses(const std::vector<ButtonEntry>& buttons,
                                                      std::span<const std::string> integration_names,
                                                      std::span<const ModeKey> mode_keys);

// The commands a button would run with their arguments, in order: its own when it is a
// command button, then each command step's. Kinds compare as the checks compare them.
struct Config;
using ButtonCommands = std::vector<std::pair<std::string, std::vector<std::string>>>;
ButtonCommands button_commands(const ButtonEntry& b);
// The saved entry whose trimmed id is `id`, or nullptr.
ButtonEntry* find_button_entry(Config& c, std::string_view id);
// After a reload: an approval stands only for the command lines it was given for; a button
// whose lines changed, or that is new, asks again. True when an approval was withdrawn.
bool withdraw_changed_approvals(Config& fresh, const Config& before);

// Blank texts, an empty args list and a time limit of 0 or 30000 become unset.
StepEntry step_entry_from_spec(const cmd::StepSpec& s);
// Edits as entries; one keeps the saved approval of its match only while it would run
// exactly the same commands.
std::vector<ButtonEntry> button_entries_from_edits(const std::vector<cmd::ButtonEdit>& edits,
                                                   const std::vector<ButtonEntry>& saved);

}  // namespace zorvik::config
