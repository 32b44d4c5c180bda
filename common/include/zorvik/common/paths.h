#pragma once
#include <filesystem>

namespace zorvik {

// The user's profile folder: USERPROFILE when set, else HOME.
std::filesystem::path profile_dir();
// ".zorvik" under the profile folder.
std::filesystem::path data_dir();

}  // namespace zorvik
