#pragma once
// Per-window grants for the shell's plug-in commands ("plugin:<plug-in>|<command>"), resolved
// into one table when the program is built. The program's own named commands are outside this
// scheme; they are refused only to pages that do not come from the embedded bundle.
#include <span>
#include <string_view>

namespace zorvik::shell {

// The thirteen window labels that carry a permission set.
std::span<const std::string_view> permission_windows();

// True when the window labelled `window` may call the plug-in command `full_name`.
bool plugin_allowed(std::string_view window, std::string_view full_name);

// True for "plugin:<plug-in>|<command>" names.
bool is_plugin_command(std::string_view name);

// Addresses the opener may open: mailto:, tel:, http:// and https://.
bool opener_url_allowed(std::string_view url);

}  // namespace zorvik::shell
