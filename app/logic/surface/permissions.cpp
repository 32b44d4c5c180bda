#include "surface/permissions.h"

#include <algorithm>
#include <array>

namespace zorvik::shell {
namespace {

constexpr std::array<std::string_view, 13> all_windows{"capture", "dictadd",   "hud",     "main",       "menubar",
                                                       "notice",  "pick",      "recpill", "scratchpad", "tip",
                                                       "toolbar", "translate", "usage"};
// Windows whose set is the shell's core default set.
constexpr std::array<std::string_view, 6> core_default_windows{"capture", "main",      "notice",
                                                               "pick",    "translate", "usage"};

using enum PluginGrant;
using enum PluginBody;

// The one list of plug-in command names: gtk_plugins_test fails on a name kept anywhere else in
// the shell's sources, and a body without its behaviour in the GTK layer does not build.
constexpr std::array plugin_table = std::to_array<PluginCommand>({
    // Every window: event subscriptions and page events.
    {"plugin:event|emit", AllWindows, EventEmit},
    {"plugin:event|emit_to", AllWindows, EventEmitTo},
    {"plugin:event|listen", AllWindows, AnswerNull},
    {"plugin:event|unlisten", AllWindows, AnswerNull},
    // The six windows with the core default set: the application's identity, window queries.
    {"plugin:app|bundle_type", CoreDefault, BundleType},
    {"plugin:app|identifier", CoreDefault, Identifier},
    {"plugin:app|name", CoreDefault, ProductName},
    {"plugin:app|version", CoreDefault, Version},
    {"plugin:app|shell_version", CoreDefault, ShellVersion},
    {"plugin:window|inner_size", CoreDefault, InnerSize},
    {"plugin:window|is_visible", CoreDefault, IsVisible},
    {"plugin:window|scale_factor", CoreDefault, ScaleFactor},
    {"plugin:window|title", CoreDefault, Title},
    // The scratchpad's drag handles.
    {"plugin:window|start_dragging", Scratchpad, StartDragging},
    // The main window only: opening addresses, exit and restart, the update panel.
    {"plugin:opener|open_url", Main, OpenUrl},
    {"plugin:process|exit", Main, Exit},
    {"plugin:process|restart", Main, Restart},
    {"plugin:updater|check", Main, UpdaterCheck},
    {"plugin:updater|download", Main, UpdaterDownload},
    {"plugin:updater|install", Main, UpdaterInstall},
    {"plugin:updater|download_and_install", Main, UpdaterDownloadAndInstall},
    // Granted by the sets but given no behaviour by this shell: each answers that it is not
    // supported. Files and folders are opened through the desktop commands, not the opener.
    {"plugin:opener|reveal_item_in_dir", Main, Unsupported},
    {"plugin:app|register_listener", CoreDefault, Unsupported},
    {"plugin:app|remove_listener", CoreDefault, Unsupported},
    {"plugin:app|supports_multiple_windows", CoreDefault, Unsupported},
    {"plugin:image|from_bytes", CoreDefault, Unsupported},
    {"plugin:image|from_path", CoreDefault, Unsupported},
    {"plugin:image|new", CoreDefault, Unsupported},
    {"plugin:image|rgba", CoreDefault, Unsupported},
    {"plugin:image|size", CoreDefault, Unsupported},
    {"plugin:menu|append", CoreDefault, Unsupported},
    {"plugin:menu|create_default", CoreDefault, Unsupported},
    {"plugin:menu|get", CoreDefault, Unsupported},
    {"plugin:menu|insert", CoreDefault, Unsupported},
    {"plugin:menu|is_checked", CoreDefault, Unsupported},
    {"plugin:menu|is_enabled", CoreDefault, Unsupported},
    {"plugin:menu|items", CoreDefault, Unsupported},
    {"plugin:menu|new", CoreDefault, Unsupported},
    {"plugin:menu|popup", CoreDefault, Unsupported},
    {"plugin:menu|prepend", CoreDefault, Unsupported},
    {"plugin:menu|remove", CoreDefault, Unsupported},
    {"plugin:menu|remove_at", CoreDefault, Unsupported},
    {"plugin:menu|set_accelerator", CoreDefault, Unsupported},
    {"plugin:menu|set_as_app_menu", CoreDefault, Unsupported},
    {"plugin:menu|set_as_help_menu_for_nsapp", CoreDefault, Unsupported},
    {"plugin:menu|set_as_window_menu", CoreDefault, Unsupported},
    {"plugin:menu|set_as_windows_menu_for_nsapp", CoreDefault, Unsupported},
    {"plugin:menu|set_checked", CoreDefault, Unsupported},
    {"plugin:menu|set_enabled", CoreDefault, Unsupported},
    {"plugin:menu|set_icon", CoreDefault, Unsupported},
    {"plugin:menu|set_text", CoreDefault, Unsupported},
    {"plugin:menu|text", CoreDefault, Unsupported},
    {"plugin:path|basename", CoreDefault, Unsupported},
    {"plugin:path|dirname", CoreDefault, Unsupported},
    {"plugin:path|extname", CoreDefault, Unsupported},
    {"plugin:path|is_absolute", CoreDefault, Unsupported},
    {"plugin:path|join", CoreDefault, Unsupported},
    {"plugin:path|normalize", CoreDefault, Unsupported},
    {"plugin:path|resolve", CoreDefault, Unsupported},
    {"plugin:path|resolve_directory", CoreDefault, Unsupported},
    {"plugin:resources|close", CoreDefault, Unsupported},
    {"plugin:tray|get_by_id", CoreDefault, Unsupported},
    {"plugin:tray|new", CoreDefault, Unsupported},
    {"plugin:tray|remove_by_id", CoreDefault, Unsupported},
    {"plugin:tray|set_icon", CoreDefault, Unsupported},
    {"plugin:tray|set_icon_as_template", CoreDefault, Unsupported},
    {"plugin:tray|set_icon_with_as_template", CoreDefault, Unsupported},
    {"plugin:tray|set_menu", CoreDefault, Unsupported},
    {"plugin:tray|set_show_menu_on_left_click", CoreDefault, Unsupported},
    {"plugin:tray|set_temp_dir_path", CoreDefault, Unsupported},
    {"plugin:tray|set_title", CoreDefault, Unsupported},
    {"plugin:tray|set_tooltip", CoreDefault, Unsupported},
    {"plugin:tray|set_visible", CoreDefault, Unsupported},
    {"plugin:webview|get_all_webviews", CoreDefault, Unsupported},
    {"plugin:webview|internal_toggle_devtools", CoreDefault, Unsupported},
    {"plugin:webview|webview_position", CoreDefault, Unsupported},
    {"plugin:webview|webview_size", CoreDefault, Unsupported},
    {"plugin:window|activity_name", CoreDefault, Unsupported},
    {"plugin:window|available_monitors", CoreDefault, Unsupported},
    {"plugin:window|current_monitor", CoreDefault, Unsupported},
    {"plugin:window|cursor_position", CoreDefault, Unsupported},
    {"plugin:window|get_all_windows", CoreDefault, Unsupported},
    {"plugin:window|inner_position", CoreDefault, Unsupported},
    {"plugin:window|internal_toggle_maximize", CoreDefault, Unsupported},
    {"plugin:window|is_always_on_top", CoreDefault, Unsupported},
    {"plugin:window|is_closable", CoreDefault, Unsupported},
    {"plugin:window|is_decorated", CoreDefault, Unsupported},
    {"plugin:window|is_enabled", CoreDefault, Unsupported},
    {"plugin:window|is_focused", CoreDefault, Unsupported},
    {"plugin:window|is_fullscreen", CoreDefault, Unsupported},
    {"plugin:window|is_maximizable", CoreDefault, Unsupported},
    {"plugin:window|is_maximized", CoreDefault, Unsupported},
    {"plugin:window|is_minimizable", CoreDefault, Unsupported},
    {"plugin:window|is_minimized", CoreDefault, Unsupported},
    {"plugin:window|is_resizable", CoreDefault, Unsupported},
    {"plugin:window|monitor_from_point", CoreDefault, Unsupported},
    {"plugin:window|outer_position", CoreDefault, Unsupported},
    {"plugin:window|outer_size", CoreDefault, Unsupported},
    {"plugin:window|primary_monitor", CoreDefault, Unsupported},
    {"plugin:window|scene_identifier", CoreDefault, Unsupported},
    {"plugin:window|theme", CoreDefault, Unsupported},
});

template <std::size_t N>
bool in(std::string_view x, const std::array<std::string_view, N>& list) {
    return std::find(list.begin(), list.end(), x) != list.end();
}

}  // namespace

std::span<const PluginCommand> plugin_commands() { return plugin_table; }

const PluginCommand* find_plugin_command(std::string_view name) {
    auto it = std::ranges::find(plugin_table, name, &PluginCommand::name);
    return it == plugin_table.end() ? nullptr : &*it;
}

bool is_plugin_command(std::string_view name) {
    return name.starts_with("plugin:") && name.find('|') != std::string_view::npos;
}

std::optional<PluginGrant> plugin_grant(std::string_view full_name) {
    const PluginCommand* row = find_plugin_command(full_name);
    return row ? std::optional(row->grant) : std::nullopt;
}

bool grant_covers(PluginGrant grant, std::string_view window) {
    switch (grant) {
        case AllWindows: return in(window, all_windows);
        case CoreDefault: return in(window, core_default_windows);
        case Scratchpad: return window == "scratchpad";
        case Main: return window == "main";
    }
    return false;
}

bool plugin_allowed(std::string_view window, std::string_view full_name) {
    const auto grant = plugin_grant(full_name);
    return grant && grant_covers(*grant, window);
}

bool page_events_allowed(std::string_view window) { return plugin_allowed(window, "plugin:event|listen"); }

bool opener_url_allowed(std::string_view url) {
    for (std::string_view prefix : {"mailto:", "tel:", "http://", "https://"})
        if (url.starts_with(prefix)) return true;
    return false;
}

}  // namespace zorvik::shell
