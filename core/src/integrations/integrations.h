#pragma once
// The user's webhook endpoints: checking the [[integrations]] entries and the status the
// settings page shows for each.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/entries.h"
#include "events/records.h"

namespace zorvik::integrations {

enum class Auth { Hmac, Bearer, Header };
enum class Trigger { Auto, Manual };

std::string_view auth_word(Auth a);
std::string_view trigger_word(Trigger t);

// Trimmed and ASCII-lower-cased; nothing when the word is none of the known ones.
std::optional<Auth> parse_auth(std::string_view text);
std::optional<Trigger> parse_trigger(std::string_view text);

// An entry that passed every check. The secret is still in its stored form.
struct Integration {
    std::string name;
    std::string url;
    std::string secret;
    std::vector<std::string> events;
    Trigger trigger = Trigger::Auto;
    Auth auth = Auth::Hmac;
    friend bool operator==(const Integration&, const Integration&) = default;
};

// The accepted integration, or the refusal text.
std::variant<Integration, std::string> validate_integration(const config::IntegrationEntry& e,
                                                            const std::vector<std::string>& accepted_names);

struct Loaded {
    std::vector<Integration> accepted;
    std::vector<std::string> problems;  // "integration \"label\": refusal"
};
Loaded load_integrations(const std::vector<config::IntegrationEntry>& entries);

// One status per entry, in file order, checked exactly as `load_integrations` does.
std::vector<IntegrationStatus> integration_statuses(const std::vector<config::IntegrationEntry>& entries);

}  // namespace zorvik::integrations
