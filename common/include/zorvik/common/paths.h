#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zorvik {

// Reads one environment variable, nothing when it is unset. Common sits below the
// platform's environment facility, so callers hand it in (`platform::profile_dir` does).
using EnvReader = std::function<std::optional<std::string>(std::string_view)>;

// The user's profile folder: USERPROFILE when set, else HOME, else ".".
std::filesystem::path profile_dir(const EnvReader& env);
// ".zorvik" under the profile folder.
std::filesystem::path data_dir(const EnvReader& env);

}  // namespace zorvik
