#pragma once
// Which command lines the user approved, kept as digests in a file of their own beside the
// settings: `approved = true` in the settings file counts only for the lines it was given to,
// so a command edited into the file while the engine was stopped asks again.
#include <filesystem>

#include "config/config.h"
#include "zorvik/common/result.h"

namespace zorvik::action {

// "button-approvals" beside the settings file.
std::filesystem::path approvals_path(const std::filesystem::path& config_file);

// Withdraws every approval in `config` that no recorded digest matches; true when one was.
bool withdraw_unrecorded_approvals(config::Config& config, const std::filesystem::path& file);

// Records the approvals `config` holds now (and only those).
Status record_approvals(const config::Config& config, const std::filesystem::path& file);

}  // namespace zorvik::action
