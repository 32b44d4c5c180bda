#pragma once
// The records of dictionary.toml and of a user library file.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorvik/common/toml.h"

namespace zorvik::dictionary {

struct Replacement {
    std::string from;
    std::string to;
    friend bool operator==(const Replacement&, const Replacement&) = default;
};

// The whole of dictionary.toml; entries stay exactly as written.
struct FileConfig {
    std::vector<std::string> vocabulary;
    std::vector<Replacement> replacements;
    std::vector<std::string> extra_fillers;
    std::optional<bool> include_defaults;           // absent is not the same as false
    std::optional<std::vector<std::string>> packs;  // absent is not the same as empty
};

// One library file of the packs folder.
struct UserPackFile {
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::vector<std::string> vocabulary;
};

// The ids of the enabled libraries: `packs` as written when given, else the default
// libraries unless `include_defaults` is false.
std::vector<std::string> enabled_pack_ids(const FileConfig& file);

// Strict readers: an unknown key, a missing required key or a value of the wrong kind
// refuses the whole document. The error carries the text for its report.
std::expected<FileConfig, toml::TomlError> deserialize_file_config(std::string_view text);
std::expected<UserPackFile, toml::TomlError> deserialize_user_pack_file(std::string_view text);

}  // namespace zorvik::dictionary
