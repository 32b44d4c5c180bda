// The shell's own plug-in commands ("plugin:<plug-in>|<command>"), after the per-window grant
// check: events, the application's identity, window queries, opening addresses, exit, update.
#include "gtk/surface/plugins.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "gtk/webview/main_thread.h"
#include "shell/json_text.h"
#include "surface/app_config.h"
#include "surface/permissions.h"
#include "gtk/update/updater_calls.h"
#include "gtk/webview/webviews.h"
#include "zorvik/common/json_writer.h"
#include "zorvik/common/thread.h"

namespace zorvik::shell::gtk {

namespace {
const std::string* str_arg(const json::Value& args, std::string_view key) {
    const json::Value* v = args.as_object() ? args.find_last(key) : nullptr;
    return v ? v->as_string() : nullptr;
}

void answer_null(PluginCall& c) { c.respond(Reply::null()); }

// A page's own event, relayed to every page (`target` empty) or to one window's.
void relay_event(PluginCall& c, bool to_one) {
    const std::string* event = str_arg(c.args, "event");
    if (!event) return c.respond(Reply::error(fmt::format("{}: the argument \"event\" is missing", c.name)));
    const json::Value* payload = c.args.as_object() ? c.args.find_last("payload") : nullptr;
    const std::string p = payload ? json_text(*payload) : "null";
    const std::string* target = to_one ? str_arg(c.args, "target") : nullptr;
    c.shell.relay(target ? *target : "", *event, p);
    c.respond(Reply::null());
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

void end_process(PluginCall& c, bool restart) {
    if (restart) c.shell.restart_requested = true;
    c.respond(Reply::null());
    if (c.shell.quit) post_main(c.shell.quit);
}

// Each updater command answers from a thread of its own (updater_calls.h).
using UpdaterCall = void (*)(WebShell&, std::shared_ptr<update::Updater>, std::string, Responder);
template <UpdaterCall call>
void run_updater(PluginCall& c) {
    call(c.shell, c.shell.updater, c.label, std::move(c.respond));
}

void inner_size(PluginCall& c) {
    auto s = c.shell.inner_size(c.label);
    if (!s) return c.respond(Reply::error("the window is gone"));
    c.respond(Reply::json(fmt::format("{{\"width\":{},\"height\":{}}}", s->first, s->second)));
}

void shell_version(PluginCall& c) {
    app_text(
        c, fmt::format("{}.{}.{}", webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version()));
}

}  // namespace

PluginHandler plugin_handler(PluginBody body) {
    // No default: a body without its handler here does not build.
    switch (body) {
        case PluginBody::Unsupported: return nullptr;
        case PluginBody::EventEmit: return [](PluginCall& c) { relay_event(c, false); };
        case PluginBody::EventEmitTo: return [](PluginCall& c) { relay_event(c, true); };
        case PluginBody::AnswerNull: return answer_null;
        case PluginBody::BundleType: return [](PluginCall& c) { c.respond(Reply::json("null")); };  // no installer kind
        case PluginBody::Identifier: return [](PluginCall& c) { app_text(c, app_identity().identifier); };
        case PluginBody::ProductName: return [](PluginCall& c) { app_text(c, app_identity().product); };
        case PluginBody::Version: return [](PluginCall& c) { app_text(c, app_identity().version); };
        case PluginBody::ShellVersion: return shell_version;
        case PluginBody::InnerSize: return inner_size;
        case PluginBody::IsVisible:
            return [](PluginCall& c) { c.respond(Reply::json(c.shell.visible(c.label) ? "true" : "false")); };
        case PluginBody::ScaleFactor:
            return
                [](PluginCall& c) { c.respond(Reply::json(fmt::format("{}", gtk_widget_get_scale_factor(c.window)))); };
        case PluginBody::Title:
            return
                [](PluginCall& c) { c.respond(Reply::json(json_quoted(gtk_window_get_title(GTK_WINDOW(c.window))))); };
        case PluginBody::StartDragging: return start_dragging;
        case PluginBody::OpenUrl: return open_url;
        case PluginBody::Exit: return [](PluginCall& c) { end_process(c, false); };
        case PluginBody::Restart: return [](PluginCall& c) { end_process(c, true); };
        case PluginBody::UpdaterCheck: return run_updater<updater_check>;
        case PluginBody::UpdaterDownload: return run_updater<updater_download>;
        case PluginBody::UpdaterInstall: return run_updater<updater_install>;
        case PluginBody::UpdaterDownloadAndInstall: return run_updater<updater_download_and_install>;
    }
    return nullptr;
}

void WebShell::plugin_call(Win* w, const std::string& name, const json::Value& args, Responder respond) {
    const std::string label = w->label;
    const PluginCommand* row = find_plugin_command(name);
    const PluginHandler handler = row ? plugin_handler(row->body) : nullptr;
    if (!handler) return respond(Reply::error(fmt::format("{} is not supported by this shell", name)));
    PluginCall call{*this, w->window, label, name, args, respond};
    handler(call);
}

}  // namespace zorvik::shell::gtk
