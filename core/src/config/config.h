#pragma once
// The engine's settings: `config.toml` read strictly into `Config`, and written back whole.
// Accessors that apply environment overrides and defaults: config/accessors.h.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/entries.h"
#include "events/setting_rows.h"
#include "zorvik/common/logger.h"
#include "zorvik/common/result.h"
#include "zorvik/common/toml.h"

namespace zorvik::config {

// What each row's type is in the file.
namespace setting_types {
using Text = std::string;
using Number = std::uint64_t;
using Flag = bool;
using Texts = std::vector<std::string>;
using Integrations = std::vector<IntegrationEntry>;
using Buttons = std::vector<ButtonEntry>;
using TextMap = std::map<std::string, std::string>;  // ordered by key bytes
}  // namespace setting_types

// Every field absent is the default record. One field per row of ZORVIK_SETTINGS, in the
// order they are written.
struct Config {
#define ZORVIK_CONFIG_FIELD(key, Type, ...) std::optional<setting_types::Type> key;
    ZORVIK_SETTINGS(ZORVIK_CONFIG_FIELD)
#undef ZORVIK_CONFIG_FIELD
    friend bool operator==(const Config&, const Config&) = default;
};

// Row of a top-level key (its place in write order), or nothing for an ignored key.
std::optional<std::size_t> config_field_id(std::string_view key);

// ZORVIK_CONFIG when set, else the data folder's "config.toml".
std::filesystem::path config_path();

// Reads the settings; never fails. A file that does not parse is reported to `log` and gives
// the default record.
Config config_load(const Logger& log);
// A larger settings file is not read (and so never overwritten).
inline constexpr std::uintmax_t kMaxSettingsBytes = std::uintmax_t{4} << 20;

Config config_load_from(const std::filesystem::path& path, const Logger& log);

// The settings and, when the file there could not be used, why ("failed to parse (…)").
struct LoadedSettings {
    Config config;
    std::optional<std::string> unreadable;
};
LoadedSettings config_load_checked(const std::filesystem::path& path, const Logger& log);

// Keeps a copy of a settings file that could not be used beside the name it was read by (in
// the data folder, also when that name is a link), "<name>.broken-<UTC stamp>", so a later save
// cannot lose it. One copy per content: the same broken bytes are not copied again. Refused
// for anything but a regular file of this user of at most kMaxSettingsBytes.
Result<std::filesystem::path> keep_unreadable_settings(const std::filesystem::path& path);

// Parses one document and reads its root table into `Config`.
std::expected<Config, toml::TomlError> deserialize_config(std::string_view text);
// The root-table reader behind `deserialize_config`.
std::expected<Config, toml::TomlError> read_config_table(const toml::Value& root);

// The file's complete text: the comment header followed by the record.
Result<std::string> config_file_text(const Config& config);
// The record's TOML without the header.
std::string serialize_config(const Config& config);

// Writes the file through a ".tmp" sibling, readable by its owner only, and gives the path.
// A file there that does not parse is first kept beside itself as "<name>.broken-<UTC stamp>".
// Keeping such a file is reported to `log`.
Result<std::filesystem::path> config_save(const Config& config, const Logger& log);
Result<std::filesystem::path> config_save_to(const Config& config, const std::filesystem::path& path,
                                             const Logger& log);

// Rewrites a legacy host of the cleanup service to its current host (in memory only).
std::string migrate_cleanup_endpoint(std::string_view endpoint);

}  // namespace zorvik::config
