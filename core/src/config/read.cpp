// Strict reading of config.toml into `Config`: every key by its type, unknown keys walked
// and dropped, the first failure ends the read.
#include <array>

#include "config/config.h"
#include "config/read.h"
#include "zorvik/common/toml_read.h"

namespace zorvik::config {
namespace {

using toml::Read;
using toml::Value;

#define ZORVIK_SETTING_KEY(key, ...) #key,
constexpr auto kConfigKeys = std::to_array<std::string_view>({ZORVIK_SETTINGS(ZORVIK_SETTING_KEY)});
#undef ZORVIK_SETTING_KEY

constexpr std::array<std::string_view, 6> kIntegrationKeys = {"name", "url", "secret", "auth", "events", "trigger"};
constexpr std::array<std::string_view, 7> kStepKeys = {"kind",    "language", "prompt",    "integration",
                                                       "command", "args",     "timeout_ms"};
constexpr std::array<std::string_view, 15> kButtonKeys = {
    "id",   "label", "key",    "icon",       "where",    "kind",  "integration", "command",
    "args", "wait",  "stdout", "timeout_ms", "approved", "input", "steps",
};

// Reads `v` with `read` into an optional slot.
template <typename T, typename F>
Read<void> fill(std::optional<T>& slot, const Value& v, F&& read) {
    auto r = read(v);
    if (!r) return std::unexpected(std::move(r.error()));
    slot = std::move(*r);
    return {};
}

// The reader of each row's type.
Read<void> read_setting(std::optional<std::string>& slot, const Value& v) { return fill(slot, v, toml::read_string); }
Read<void> read_setting(std::optional<std::uint64_t>& slot, const Value& v) { return fill(slot, v, toml::read_u64); }
Read<void> read_setting(std::optional<bool>& slot, const Value& v) { return fill(slot, v, toml::read_bool); }
Read<void> read_setting(std::optional<std::vector<std::string>>& slot, const Value& v) {
    return fill(slot, v, toml::read_string_list);
}
Read<void> read_setting(std::optional<std::map<std::string, std::string>>& slot, const Value& v) {
    return fill(slot, v, toml::read_string_map);
}
Read<void> read_setting(std::optional<std::vector<IntegrationEntry>>& slot, const Value& v) {
    return fill(slot, v, [](const Value& l) { return toml::read_list<IntegrationEntry>(l, read_integration_entry); });
}
Read<void> read_setting(std::optional<std::vector<ButtonEntry>>& slot, const Value& v) {
    return fill(slot, v, [](const Value& l) { return toml::read_list<ButtonEntry>(l, read_button_entry); });
}

using SettingReader = Read<void> (*)(Config&, const Value&);
#define ZORVIK_SETTING_READER(key, ...) [](Config& c, const Value& v) { return read_setting(c.key, v); },
constexpr SettingReader kSettingReaders[] = {ZORVIK_SETTINGS(ZORVIK_SETTING_READER)};
#undef ZORVIK_SETTING_READER

}  // namespace

std::optional<std::size_t> config_field_id(std::string_view key) {
    for (std::size_t k = 0; k < kConfigKeys.size(); ++k)
        if (kConfigKeys[k] == key) return k;
    return std::nullopt;
}

Read<IntegrationEntry> read_integration_entry(const Value& v) {
    IntegrationEntry e;
    const toml::RecordShape shape{.type_name = "IntegrationEntry", .fields = kIntegrationKeys};
    auto r = toml::read_record(v, shape, [&](std::size_t field, const Value& x) -> Read<void> {
        switch (field) {
            case 0: return fill(e.name, x, toml::read_string);
            case 1: return fill(e.url, x, toml::read_string);
            case 2: return fill(e.secret, x, toml::read_string);
            case 3: return fill(e.auth, x, toml::read_string);
            case 4: return fill(e.events, x, toml::read_string_list);
            default: return fill(e.trigger, x, toml::read_string);
        }
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return e;
}

Read<StepEntry> read_step_entry(const Value& v) {
    StepEntry s;
    const toml::RecordShape shape{.type_name = "StepEntry", .fields = kStepKeys};
    auto r = toml::read_record(v, shape, [&](std::size_t field, const Value& x) -> Read<void> {
        switch (field) {
            case 0: return fill(s.kind, x, toml::read_string);
            case 1: return fill(s.language, x, toml::read_string);
            case 2: return fill(s.prompt, x, toml::read_string);
            case 3: return fill(s.integration, x, toml::read_string);
            case 4: return fill(s.command, x, toml::read_string);
            case 5: return fill(s.args, x, toml::read_string_list);
            default: return fill(s.timeout_ms, x, toml::read_u64);
        }
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return s;
}

Read<ButtonEntry> read_button_entry(const Value& v) {
    ButtonEntry b;
    const toml::RecordShape shape{.type_name = "ButtonEntry", .fields = kButtonKeys};
    auto r = toml::read_record(v, shape, [&](std::size_t field, const Value& x) -> Read<void> {
        switch (field) {
            case 0: return fill(b.id, x, toml::read_string);
            case 1: return fill(b.label, x, toml::read_string);
            case 2: return fill(b.key, x, toml::read_string);
            case 3: return fill(b.icon, x, toml::read_string);
            case 4: return fill(b.where, x, toml::read_string_list);
            case 5: return fill(b.kind, x, toml::read_string);
            case 6: return fill(b.integration, x, toml::read_string);
            case 7: return fill(b.command, x, toml::read_string);
            case 8: return fill(b.args, x, toml::read_string_list);
            case 9: return fill(b.wait, x, toml::read_bool);
            case 10: return fill(b.stdout_to, x, toml::read_string);
            case 11: return fill(b.timeout_ms, x, toml::read_u64);
            case 12: return fill(b.approved, x, toml::read_bool);
            case 13: return fill(b.input, x, toml::read_string);
            default:
                return fill(b.steps, x,
                            [](const Value& list) { return toml::read_list<StepEntry>(list, read_step_entry); });
        }
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return b;
}

std::expected<Config, toml::TomlError> read_config_table(const Value& root) {
    Config c;
    if (root.kind != toml::Kind::Table) return std::unexpected(toml::invalid_type(root, "struct Config"));
    // Entries come in ascending key order, so the first failure is that of the lowest key.
    for (const auto& e : root.entries) {
        const auto id = config_field_id(e.key);
        auto r = toml::read_keyed(e, [&](const Value& v) -> Read<void> {
            if (!id) return toml::walk_ignored(v);
            return kSettingReaders[*id](c, v);
        });
        if (!r) return std::unexpected(std::move(r.error()));
    }
    return c;
}

std::expected<Config, toml::TomlError> deserialize_config(std::string_view text) {
    auto doc = toml::parse(text);
    if (!doc) return std::unexpected(std::move(doc.error()));
    auto config = read_config_table(doc->root);
    if (!config) config.error().set_input(text);
    return config;
}

}  // namespace zorvik::config
