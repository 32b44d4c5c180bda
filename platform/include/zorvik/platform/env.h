#pragma once
// The process environment. Reads go through std::getenv; changes only here.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "zorvik/common/result.h"

namespace zorvik::platform {

// The variable's bytes when it is present, whatever they hold.
std::optional<std::string> env_raw(std::string_view name);
// The variable when it is present and valid UTF-8; a value that is not counts as unset.
std::optional<std::string> env_text(std::string_view name);
// True when the variable names `path`: a file the user named that way is read whoever owns it
// and keeps its permissions, where the data folder's own is private data.
bool env_names_path(std::string_view name, const std::filesystem::path& path);
// Sets a variable; refuses a name or value the system cannot hold (empty name, "=" in the
// name, NUL anywhere). Call before other threads start.
Status set_env(std::string_view name, std::string_view value);
Status unset_env(std::string_view name);
// Runs `fn` with `name` set to `value`, unless the variable is set already (a user's own value
// wins), and removes a value set here afterwards: for a switch that a library reads once, inside
// `fn`, and that must not reach the programs started later. Call before other threads start.
void with_env_default(std::string_view name, std::string_view value, const std::function<void()>& fn);

// The user's folder for local application data: LOCALAPPDATA when set, else the desktop's
// own (XDG_DATA_HOME, else ~/.local/share); nothing when none can be told.
std::optional<std::filesystem::path> local_app_data_dir();

// The user's profile folder (USERPROFILE, else HOME, else ".") and ".zorvik" under it,
// read from this process's environment.
std::filesystem::path profile_dir();
std::filesystem::path data_dir();

}  // namespace zorvik::platform
