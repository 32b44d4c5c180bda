#include "surface/permissions.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>

namespace zorvik::shell {
namespace {

constexpr std::array<std::string_view, 13> all_windows{"capture", "dictadd",   "hud",     "main",       "menubar",
                                                       "notice",  "pick",      "recpill", "scratchpad", "tip",
                                                       "toolbar", "translate", "usage"};
// Windows whose set is the shell's core default set.
constexpr std::array<std::string_view, 6> core_default_windows{"capture", "main",      "notice",
                                                               "pick",    "translate", "usage"};

struct Grant {
    std::string_view plugin;
    std::initializer_list<std::string_view> commands;
};

// Core default set, by plug-in (the event plug-in is granted to every window separately).
const std::array<Grant, 8> core_defaults{{
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
      "version", "shell_version"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window", {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
                "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
                "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
                "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
                "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
                "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
                "scale_factor",       "scene_identifier",   "theme",           "title"}},
}};

const std::array<Grant, 1> scratchpad_only{{{"window", {"start_dragging"}}}};

const std::array<Grant, 3> main_only{{
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"process", {"exit", "restart"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
}};

constexpr std::array<std::string_view, 4> event_commands{"emit", "emit_to", "listen", "unlisten"};

bool in(std::string_view x, std::initializer_list<std::string_view> list) {
    return std::find(list.begin(), list.end(), x) != list.end();
}

template <std::size_t N>
bool in(std::string_view x, const std::array<std::string_view, N>& list) {
    return std::find(list.begin(), list.end(), x) != list.end();
}

template <std::size_t N>
bool granted(const std::array<Grant, N>& grants, std::string_view plugin, std::string_view command) {
    for (const auto& g : grants)
        if (g.plugin == plugin && in(command, g.commands)) return true;
    return false;
}

}  // namespace

std::span<const std::string_view> permission_windows() { return all_windows; }

bool is_plugin_command(std::string_view name) {
    return name.starts_with("plugin:") && name.find('|') != std::string_view::npos;
}

std::optional<PluginGrant> plugin_grant(std::string_view full_name) {
    if (!is_plugin_command(full_name)) return std::nullopt;
    auto rest = full_name.substr(7);
    auto bar = rest.find('|');
    auto plugin = rest.substr(0, bar);
    auto command = rest.substr(bar + 1);
    if (plugin == "event") return in(command, event_commands) ? std::optional(PluginGrant::AllWindows) : std::nullopt;
    if (granted(core_defaults, plugin, command)) return PluginGrant::CoreDefault;
    if (granted(scratchpad_only, plugin, command)) return PluginGrant::Scratchpad;
    if (granted(main_only, plugin, command)) return PluginGrant::Main;
    return std::nullopt;
}

bool grant_covers(PluginGrant grant, std::string_view window) {
    switch (grant) {
        case PluginGrant::AllWindows: return in(window, all_windows);
        case PluginGrant::CoreDefault: return in(window, core_default_windows);
        case PluginGrant::Scratchpad: return window == "scratchpad";
        case PluginGrant::Main: return window == "main";
    }
    return false;
}

std::vector<std::string> granted_plugin_commands() {
    std::vector<std::string> out;
    auto add = [&](std::string_view plugin, auto&& commands) {
        for (std::string_view c : commands) out.push_back(fmt::format("plugin:{}|{}", plugin, c));
    };
    add("event", event_commands);
    for (const auto& g : core_defaults) add(g.plugin, g.commands);
    for (const auto& g : scratchpad_only) add(g.plugin, g.commands);
    for (const auto& g : main_only) add(g.plugin, g.commands);
    return out;
}

bool plugin_allowed(std::string_view window, std::string_view full_name) {
    const auto grant = plugin_grant(full_name);
    return grant && grant_covers(*grant, window);
}

bool opener_url_allowed(std::string_view url) {
    for (std::string_view prefix : {"mailto:", "tel:", "http://", "https://"})
        if (url.starts_with(prefix)) return true;
    return false;
}

}  // namespace zorvik::shell
