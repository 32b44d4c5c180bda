// The shell's own plug-in commands ("plugin:<plug-in>|<command>"), after the per-window grant
// check: events, the application's identity, window queries, opening addresses, exit, update.
#include "plugins.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "main_thread.h"
#include "shell/json_text.h"
#include "surface/app_config.h"
#include "surface/permissions.h"
#include "updater_calls.h"
#include "webviews.h"
#include "zorvik/common/json_writer.h"
#include "zorvik/common/thread.h"

namespace zorvik::shell::gtk {

namespace {
const std::string* str_arg(const json::Value& args, std::string_view key) {
    const json::Value* v = args.as_object() ? args.find_last(key) : nullptr;
    return v ? v->as_string() : nullptr;
}

void answer_null(PluginCall& c) { c.respond(Reply::null()); }

void emit_event(PluginCall& c) {
    const std::string& name = c.name;
    const auto& args = c.args;
    auto& respond = c.respond;
    const std::string* event = str_arg(args, "event");
    if (!event) return respond(Reply::error(fmt::format("{}: the argument \"event\" is missing", name)));
    const json::Value* payload = args.as_object() ? args.find_last("payload") : nullptr;
    std::string p = payload ? json_text(*payload) : "null";
    if (name == "plugin:event|emit")
        c.shell.relay("", *event, p);
    else {
        const std::string* target = str_arg(args, "target");
        c.shell.relay(target ? *target : "", *event, p);
    }
    return respond(Reply::null());
}

void app_text(PluginCall& c, std::string_view text) { c.respond(Reply::json(json_quoted(text))); }

void start_dragging(PluginCall& c) {
    GdkDisplay* d = gdk_display_get_default();
    GdkDevice* ptr = gdk_seat_get_pointer(gdk_display_get_default_seat(d));
    int x = 0, y = 0;
    gdk_device_get_position(ptr, nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(c.window), 1, x, y, GDK_CURRENT_TIME);
    return c.respond(Reply::null());
}

void open_url(PluginCall& c) {
    auto& respond = c.respond;
    const std::string* url = str_arg(c.args, "url");
    if (!url) return respond(Reply::error("open_url: the argument \"url\" is missing"));
    if (!opener_url_allowed(*url))
        return respond(
            Reply::error(fmt::format("not allowed to open {}: only mailto:, tel:, http and https "
                                     "addresses are opened",
                                     *url)));
    GError* e = nullptr;
    if (!g_app_info_launch_default_for_uri(url->c_str(), nullptr, &e)) {
        std::string text = e ? e->message : "unknown error";
        if (e) g_error_free(e);
        return respond(Reply::error(fmt::format("could not open {}: {}", *url, text)));
    }
    return respond(Reply::null());
}

void end_process(PluginCall& c) {
    if (c.name == "plugin:process|restart") c.shell.restart_requested = true;
    c.respond(Reply::null());
    if (c.shell.quit) post_main(c.shell.quit);
}

void update(PluginCall& c) { c.shell.updater_call(c.label, c.name, std::move(c.respond)); }

using enum PluginGrant;
constexpr PluginHandler none = nullptr;

void inner_size(PluginCall& c) {
    auto s = c.shell.inner_size(c.label);
    if (!s) return c.respond(Reply::error("the window is gone"));
    c.respond(Reply::json(fmt::format("{{\"width\":{},\"height\":{}}}", s->first, s->second)));
}

void shell_version(PluginCall& c) {
    app_text(
        c, fmt::format("{}.{}.{}", webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version()));
}

// Every granted plug-in command has a row; gtk_plugins_test fails on a grant without a row and on
// a row without a grant.
constexpr std::array plugin_table{
    // Every window: event subscriptions and page events.
    PluginCommand{"plugin:event|emit", AllWindows, emit_event},     // to every page
    PluginCommand{"plugin:event|emit_to", AllWindows, emit_event},  // to one window's page
    PluginCommand{"plugin:event|listen", AllWindows, answer_null},  // the page bridge delivers the events
    PluginCommand{"plugin:event|unlisten", AllWindows, answer_null},
    // The six windows with the core default set: the application's identity, window queries.
    PluginCommand{"plugin:app|bundle_type", CoreDefault,
                  [](PluginCall& c) { c.respond(Reply::json("null")); }},  // no installer kind here
    PluginCommand{"plugin:app|identifier", CoreDefault, [](PluginCall& c) { app_text(c, app_identity().identifier); }},
    PluginCommand{"plugin:app|name", CoreDefault, [](PluginCall& c) { app_text(c, app_identity().product); }},
    PluginCommand{"plugin:app|version", CoreDefault, [](PluginCall& c) { app_text(c, app_identity().version); }},
    PluginCommand{"plugin:app|shell_version", CoreDefault, shell_version},  // the WebKit version
    PluginCommand{"plugin:window|inner_size", CoreDefault, inner_size},
    PluginCommand{"plugin:window|is_visible", CoreDefault,
                  [](PluginCall& c) { c.respond(Reply::json(c.shell.visible(c.label) ? "true" : "false")); }},
    PluginCommand{
        "plugin:window|scale_factor", CoreDefault,
        [](PluginCall& c) { c.respond(Reply::json(fmt::format("{}", gtk_widget_get_scale_factor(c.window)))); }},
    PluginCommand{
        "plugin:window|title", CoreDefault,
        [](PluginCall& c) { c.respond(Reply::json(json_quoted(gtk_window_get_title(GTK_WINDOW(c.window))))); }},
    // The scratchpad's drag handles.
    PluginCommand{"plugin:window|start_dragging", Scratchpad, start_dragging},
    // The main window only: opening addresses, exit and restart, the update panel.
    PluginCommand{"plugin:opener|open_url", Main, open_url},  // mailto:, tel:, http and https only
    PluginCommand{"plugin:process|exit", Main, end_process},
    PluginCommand{"plugin:process|restart", Main, end_process},
    PluginCommand{"plugin:updater|check", Main, update},
    PluginCommand{"plugin:updater|download", Main, update},
    PluginCommand{"plugin:updater|install", Main, update},
    PluginCommand{"plugin:updater|download_and_install", Main, update},

    // Granted by the sets but given no behaviour by this shell: each answers that it is not
    // supported. Files and folders are opened through the desktop commands, not the opener.
    PluginCommand{"plugin:opener|reveal_item_in_dir", Main, none},
    PluginCommand{"plugin:app|register_listener", CoreDefault, none},
    PluginCommand{"plugin:app|remove_listener", CoreDefault, none},
    PluginCommand{"plugin:app|supports_multiple_windows", CoreDefault, none},
    PluginCommand{"plugin:image|from_bytes", CoreDefault, none},
    PluginCommand{"plugin:image|from_path", CoreDefault, none},
    PluginCommand{"plugin:image|new", CoreDefault, none},
    PluginCommand{"plugin:image|rgba", CoreDefault, none},
    PluginCommand{"plugin:image|size", CoreDefault, none},
    PluginCommand{"plugin:menu|append", CoreDefault, none},
    PluginCommand{"plugin:menu|create_default", CoreDefault, none},
    PluginCommand{"plugin:menu|get", CoreDefault, none},
    PluginCommand{"plugin:menu|insert", CoreDefault, none},
    PluginCommand{"plugin:menu|is_checked", CoreDefault, none},
    PluginCommand{"plugin:menu|is_enabled", CoreDefault, none},
    PluginCommand{"plugin:menu|items", CoreDefault, none},
    PluginCommand{"plugin:menu|new", CoreDefault, none},
    PluginCommand{"plugin:menu|popup", CoreDefault, none},
    PluginCommand{"plugin:menu|prepend", CoreDefault, none},
    PluginCommand{"plugin:menu|remove", CoreDefault, none},
    PluginCommand{"plugin:menu|remove_at", CoreDefault, none},
    PluginCommand{"plugin:menu|set_accelerator", CoreDefault, none},
    PluginCommand{"plugin:menu|set_as_app_menu", CoreDefault, none},
    PluginCommand{"plugin:menu|set_as_help_menu_for_nsapp", CoreDefault, none},
    PluginCommand{"plugin:menu|set_as_window_menu", CoreDefault, none},
    PluginCommand{"plugin:menu|set_as_windows_menu_for_nsapp", CoreDefault, none},
    PluginCommand{"plugin:menu|set_checked", CoreDefault, none},
    PluginCommand{"plugin:menu|set_enabled", CoreDefault, none},
    PluginCommand{"plugin:menu|set_icon", CoreDefault, none},
    PluginCommand{"plugin:menu|set_text", CoreDefault, none},
    PluginCommand{"plugin:menu|text", CoreDefault, none},
    PluginCommand{"plugin:path|basename", CoreDefault, none},
    PluginCommand{"plugin:path|dirname", CoreDefault, none},
    PluginCommand{"plugin:path|extname", CoreDefault, none},
    PluginCommand{"plugin:path|is_absolute", CoreDefault, none},
    PluginCommand{"plugin:path|join", CoreDefault, none},
    PluginCommand{"plugin:path|normalize", CoreDefault, none},
    PluginCommand{"plugin:path|resolve", CoreDefault, none},
    PluginCommand{"plugin:path|resolve_directory", CoreDefault, none},
    PluginCommand{"plugin:resources|close", CoreDefault, none},
    PluginCommand{"plugin:tray|get_by_id", CoreDefault, none},
    PluginCommand{"plugin:tray|new", CoreDefault, none},
    PluginCommand{"plugin:tray|remove_by_id", CoreDefault, none},
    PluginCommand{"plugin:tray|set_icon", CoreDefault, none},
    PluginCommand{"plugin:tray|set_icon_as_template", CoreDefault, none},
    PluginCommand{"plugin:tray|set_icon_with_as_template", CoreDefault, none},
    PluginCommand{"plugin:tray|set_menu", CoreDefault, none},
    PluginCommand{"plugin:tray|set_show_menu_on_left_click", CoreDefault, none},
    PluginCommand{"plugin:tray|set_temp_dir_path", CoreDefault, none},
    PluginCommand{"plugin:tray|set_title", CoreDefault, none},
    PluginCommand{"plugin:tray|set_tooltip", CoreDefault, none},
    PluginCommand{"plugin:tray|set_visible", CoreDefault, none},
    PluginCommand{"plugin:webview|get_all_webviews", CoreDefault, none},
    PluginCommand{"plugin:webview|internal_toggle_devtools", CoreDefault, none},
    PluginCommand{"plugin:webview|webview_position", CoreDefault, none},
    PluginCommand{"plugin:webview|webview_size", CoreDefault, none},
    PluginCommand{"plugin:window|activity_name", CoreDefault, none},
    PluginCommand{"plugin:window|available_monitors", CoreDefault, none},
    PluginCommand{"plugin:window|current_monitor", CoreDefault, none},
    PluginCommand{"plugin:window|cursor_position", CoreDefault, none},
    PluginCommand{"plugin:window|get_all_windows", CoreDefault, none},
    PluginCommand{"plugin:window|inner_position", CoreDefault, none},
    PluginCommand{"plugin:window|internal_toggle_maximize", CoreDefault, none},
    PluginCommand{"plugin:window|is_always_on_top", CoreDefault, none},
    PluginCommand{"plugin:window|is_closable", CoreDefault, none},
    PluginCommand{"plugin:window|is_decorated", CoreDefault, none},
    PluginCommand{"plugin:window|is_enabled", CoreDefault, none},
    PluginCommand{"plugin:window|is_focused", CoreDefault, none},
    PluginCommand{"plugin:window|is_fullscreen", CoreDefault, none},
    PluginCommand{"plugin:window|is_maximizable", CoreDefault, none},
    PluginCommand{"plugin:window|is_maximized", CoreDefault, none},
    PluginCommand{"plugin:window|is_minimizable", CoreDefault, none},
    PluginCommand{"plugin:window|is_minimized", CoreDefault, none},
    PluginCommand{"plugin:window|is_resizable", CoreDefault, none},
    PluginCommand{"plugin:window|monitor_from_point", CoreDefault, none},
    PluginCommand{"plugin:window|outer_position", CoreDefault, none},
    PluginCommand{"plugin:window|outer_size", CoreDefault, none},
    PluginCommand{"plugin:window|primary_monitor", CoreDefault, none},
    PluginCommand{"plugin:window|scene_identifier", CoreDefault, none},
    PluginCommand{"plugin:window|theme", CoreDefault, none},
};

}  // namespace

std::span<const PluginCommand> plugin_commands() { return plugin_table; }

const PluginCommand* find_plugin_command(std::string_view name) {
    auto it = std::ranges::find(plugin_table, name, &PluginCommand::name);
    return it == plugin_table.end() ? nullptr : &*it;
}

void WebShell::plugin_call(Win* w, const std::string& name, const json::Value& args, Responder respond) {
    const std::string label = w->label;
    const PluginCommand* row = find_plugin_command(name);
    if (!row || !row->handler) return respond(Reply::error(fmt::format("{} is not supported by this shell", name)));
    PluginCall call{*this, w->window, label, name, args, respond};
    row->handler(call);
}

// Each updater command answers from a thread of its own (updater_calls.h).
void WebShell::updater_call(const std::string& label, const std::string& name, Responder respond) {
    using Handler = void (*)(WebShell&, std::shared_ptr<update::Updater>, std::string, Responder);
    static constexpr std::pair<std::string_view, Handler> calls[] = {
        {"plugin:updater|check", updater_check},
        {"plugin:updater|download", updater_download},
        {"plugin:updater|install", updater_install},
        {"plugin:updater|download_and_install", updater_download_and_install},
    };
    for (auto [command, call] : calls)
        if (name == command) return call(*this, updater, label, std::move(respond));
    respond(Reply::error(fmt::format("{} is not supported by this shell", name)));
}

}  // namespace zorvik::shell::gtk
