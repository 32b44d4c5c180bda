#pragma once
// The checks of the settings file's integrations, the status list the config view shows,
// and the carry-over of saved secrets into an edited list.
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/settings_records.h"
#include "config/entries.h"
#include "events/records.h"

namespace zorvik::config {

enum class IntegrationAuth { Hmac, Bearer, Header };
enum class IntegrationTrigger { Auto, Manual };
std::string_view auth_name(IntegrationAuth a);
std::string_view trigger_name(IntegrationTrigger t);
// Trimmed and ASCII-lower-cased; nothing when the word is none of the known ones.
std::optional<IntegrationAuth> parse_auth(std::string_view text);
std::optional<IntegrationTrigger> parse_trigger(std::string_view text);

// An entry the checks accepted: name, url and secret trimmed (the secret still stored).
struct Integration {
    std::string name;
    std::string url;
    std::string secret;
    IntegrationAuth auth = IntegrationAuth::Hmac;
    std::vector<std::string> events;
    IntegrationTrigger trigger = IntegrationTrigger::Auto;
    friend bool operator==(const Integration&, const Integration&) = default;
};

// The accepted integration, or the refusal text.
std::expected<Integration, std::string> validate_integration(const IntegrationEntry& e,
                                                             std::span<const std::string> accepted_names);

struct IntegrationLoad {
    std::vector<Integration> accepted;
    std::vector<std::string> problems;  // "integration {}: {}" with the display name, quoted
};
IntegrationLoad load_integrations(const std::vector<IntegrationEntry>& entries);
std::vector<std::string> accepted_integration_names(const std::vector<IntegrationEntry>& entries);

// The trimmed name, or "#" and the 1-based position when it is absent or blank.
std::string integration_display_name(const IntegrationEntry& e, std::size_t position);

std::vector<events::IntegrationStatus> build_integration_statuses(const std::vector<IntegrationEntry>& entries);

// Edits as entries; an edit without a usable secret takes the saved secret of the first
// saved entry with the same trimmed name.
std::vector<IntegrationEntry> integration_entries_from_edits(const std::vector<cmd::IntegrationEdit>& edits,
                                                             const std::vector<IntegrationEntry>& saved);

}  // namespace zorvik::config
