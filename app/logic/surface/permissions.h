#pragma once
// The shell's plug-in commands ("plugin:<plug-in>|<command>"): one table, one row each, with the
// set of windows that may call it and what the shell does for it. The GTK layer gives each
// body its behaviour; the grant check runs before that. The program's own named commands are
// outside this scheme; they are refused only to pages that do not come from the embedded bundle.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zorvik::shell {

// The four sets a plug-in command can be granted by: every window (the event plug-in), the six
// windows with the core default set, the scratchpad's dragging, the main window's own plug-ins.
enum class PluginGrant { AllWindows, CoreDefault, Scratchpad, Main };

// What the shell does for a plug-in command. `Unsupported`: granted by the sets, given no
// behaviour here; it answers "<name> is not supported by this shell".
enum class PluginBody {
    Unsupported,
    EventEmit,    // to every page
    EventEmitTo,  // to one window's page
    AnswerNull,   // the page bridge delivers the events itself
    BundleType,
    Identifier,
    ProductName,
    Version,
    ShellVersion,  // the WebKit version
    InnerSize,
    IsVisible,
    ScaleFactor,
    Title,
    StartDragging,
    OpenUrl,  // mailto:, tel:, http and https only
    Exit,
    Restart,
    UpdaterCheck,
    UpdaterDownload,
    UpdaterInstall,
    UpdaterDownloadAndInstall,
};

struct PluginCommand {
    std::string_view name;
    PluginGrant grant;
    PluginBody body;
};

// Every row, in the sets' order.
std::span<const PluginCommand> plugin_commands();
// Exact lookup; nullptr for a name without a row.
const PluginCommand* find_plugin_command(std::string_view name);

// The set that grants the plug-in command `full_name`; nothing when it has no row.
std::optional<PluginGrant> plugin_grant(std::string_view full_name);
// Whether the set `grant` covers the window labelled `window`.
bool grant_covers(PluginGrant grant, std::string_view window);

// True when the window labelled `window` may call the plug-in command `full_name`.
bool plugin_allowed(std::string_view window, std::string_view full_name);
// True when the window labelled `window` may listen to page events (and so is sent them).
bool page_events_allowed(std::string_view window);

// True for "plugin:<plug-in>|<command>" names.
bool is_plugin_command(std::string_view name);

// Addresses the opener may open: mailto:, tel:, http:// and https://.
bool opener_url_allowed(std::string_view url);

}  // namespace zorvik::shell
