#pragma once
// Where the running program lives.
#include <filesystem>
#include <optional>

namespace zorvik::platform {

// The folder of the running program's file, when the system can tell.
std::optional<std::filesystem::path> executable_dir();

}  // namespace zorvik::platform
