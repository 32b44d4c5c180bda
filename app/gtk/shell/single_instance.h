#pragma once
// One running application per user: the first start listens on a per-user socket; a later
// start hands its arguments and working folder over and ends.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zorvik::shell::gtk {

// $XDG_RUNTIME_DIR/zorvik-ui.sock, else a private folder of the user's under the temporary folder.
std::filesystem::path instance_socket_path();

// True when another instance took the arguments (this process should end). Otherwise this
// process is the running instance: `on_second` is called on a listener thread for each later
// start, with that start's argument list and working folder.
bool hand_over_or_listen(const std::vector<std::string>& argv, const std::string& cwd,
                         std::function<void(std::vector<std::string>, std::string)> on_second);

}  // namespace zorvik::shell::gtk
