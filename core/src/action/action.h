#pragma once
// What a button run works with: its payload, the copies it carries to its thread, the toolbar
// list and the key tables made from the registry.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cleanup/client.h"
#include "config/buttons.h"
#include "events/records.h"
#include "hotkey/binding.h"
#include "integrations/delivery.h"
#include "zorvik/common/result.h"
#include "zorvik/platform/clipboard.h"
#include "zorvik/platform/ocr.h"
#include "zorvik/platform/process.h"

namespace zorvik::action {

using config::Action;
using config::ButtonKind;
using config::InputSource;
using config::OutputRoute;
using config::Step;
using config::StepKind;
using integrations::IntegrationEvent;

// How a run ended: ok or failed, with the detail of its last `action_run`.
struct RunEnd {
    bool ok = false;
    std::string detail;
    friend bool operator==(const RunEnd&, const RunEnd&) = default;
};

// The payload of a button run, stamped `created_at` (UTC, "YYYY-MM-DDTHH:MM:SSZ").
IntegrationEvent action_payload(const Action& a, std::string app, std::string selection, std::string created_at);

// The text shown when asking before commands run: each command with its arguments after one
// blank each; a chain's command steps joined by " ; then ".
std::string describe_action_commands(const Action& a);

// Whether a run of this button starts a program.
bool runs_commands(const Action& a);

// The five built-in toolbar entries, then every button on the toolbar, in registry order.
std::vector<events::ToolbarAction> toolbar_entries(const std::vector<Action>& registry);

// The buttons' palette and toolbar keys, each a Custom action with its button's id.
std::pair<hotkey::KeyTable, hotkey::KeyTable> action_key_tables(const std::vector<Action>& registry);

// Where run output goes besides the report: the paste into the focused application and the
// clipboard. Absent ones fail with `missing`.
struct OutputTarget {
    std::function<Status(std::string_view)> paste;
    std::function<Status(std::string_view)> copy;
    std::string missing = "no clipboard on this desktop";
};

// The text transforms a chain's steps use; absent when no cleanup endpoint or local model is set.
struct TextService {
    std::function<Result<std::string>(std::string_view text, std::string_view language,
                                      const std::vector<std::string>& terms)>
        translate;
    std::function<Result<std::string>(std::string_view text)> summarize;
    std::function<Result<std::string>(std::string_view instruction, std::string_view text)> prompt;
};

// Starting programs and the folder their payload files go to.
struct ProgramHost {
    platform::ProcessLauncher launch = platform::system_process_launcher();
    std::function<Result<std::filesystem::path>()> payload_dir;
};

// The copies a command or chain run carries to its thread; it never touches main-loop state.
struct StepContext {
    std::vector<std::string> terms;
    std::string translate_language;
    std::optional<TextService> text;
    std::optional<std::filesystem::path> captures_dir;
    IntegrationEvent payload;
    std::shared_ptr<integrations::DeliveryState> deliveries;
    std::shared_ptr<platform::Clipboard> clipboard;
    std::shared_ptr<platform::TextRecognizer> ocr;  // absent: the system's, opened when needed
    OutputTarget output;
    ProgramHost programs;
};

}  // namespace zorvik::action
