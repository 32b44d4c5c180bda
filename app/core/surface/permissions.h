#pragma once
// Per-window grants for the shell's plug-in commands ("plugin:<plug-in>|<command>"), resolved
// into one table when the program is built. The program's own named commands are outside this
// scheme; they are refused only to pages that do not come from the embedded bundle.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik::shell {

// The thirteen window labels that carry a permission set.
std::span<const std::string_view> permission_windows();

// The four sets a plug-in command can be granted by: every window (the event plug-in), the six
// windows with the core default set, the scratchpad's dragging, the main window's own plug-ins.
enum class PluginGrant { AllWindows, CoreDefault, Scratchpad, Main };

// The set that grants the plug-in command `full_name`; nothing when no set does.
std::optional<PluginGrant> plugin_grant(std::string_view full_name);
// Whether the set `grant` covers the window labelled `window`.
bool grant_covers(PluginGrant grant, std::string_view window);
// Every granted plug-in command by its full name, in the sets' order.
std::vector<std::string> granted_plugin_commands();

// True when the window labelled `window` may call the plug-in command `full_name`.
bool plugin_allowed(std::string_view window, std::string_view full_name);

// True for "plugin:<plug-in>|<command>" names.
bool is_plugin_command(std::string_view name);

// Addresses the opener may open: mailto:, tel:, http:// and https://.
bool opener_url_allowed(std::string_view url);

}  // namespace zorvik::shell
