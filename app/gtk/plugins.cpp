// The shell's own plug-in commands ("plugin:<plug-in>|<command>"), after the per-window grant
// check: events, the application's identity, window queries, opening addresses, exit.
#include <fmt/format.h>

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
}  // namespace

void WebShell::plugin_call(Win* w, const std::string& name, const json::Value& args, Responder respond) {
    const auto& id = app_identity();
    std::string label = w->label;
    if (name == "plugin:event|listen" || name == "plugin:event|unlisten") return respond(Reply::null());
    if (name == "plugin:event|emit" || name == "plugin:event|emit_to") {
        const std::string* event = str_arg(args, "event");
        if (!event) return respond(Reply::error(fmt::format("{}: the argument \"event\" is missing", name)));
        const json::Value* payload = args.as_object() ? args.find_last("payload") : nullptr;
        std::string p = payload ? json_text(*payload) : "null";
        if (name == "plugin:event|emit")
            relay("", *event, p);
        else {
            const std::string* target = str_arg(args, "target");
            relay(target ? *target : "", *event, p);
        }
        return respond(Reply::null());
    }
    if (name == "plugin:app|version") return respond(Reply::json(json_quoted(id.version)));
    if (name == "plugin:app|name") return respond(Reply::json(json_quoted(id.product)));
    if (name == "plugin:app|identifier") return respond(Reply::json(json_quoted(id.identifier)));
    if (name == "plugin:app|shell_version")
        return respond(Reply::json(json_quoted(fmt::format("{}.{}.{}", webkit_get_major_version(),
                                                           webkit_get_minor_version(), webkit_get_micro_version()))));
    if (name == "plugin:app|bundle_type") return respond(Reply::json("null"));
    if (name == "plugin:window|inner_size") {
        auto s = inner_size(label);
        if (!s) return respond(Reply::error("the window is gone"));
        return respond(Reply::json(fmt::format("{{\"width\":{},\"height\":{}}}", s->first, s->second)));
    }
    if (name == "plugin:window|is_visible") return respond(Reply::json(visible(label) ? "true" : "false"));
    if (name == "plugin:window|scale_factor")
        return respond(Reply::json(fmt::format("{}", gtk_widget_get_scale_factor(w->window))));
    if (name == "plugin:window|title")
        return respond(Reply::json(json_quoted(gtk_window_get_title(GTK_WINDOW(w->window)))));
    if (name == "plugin:window|start_dragging") {
        GdkDisplay* d = gdk_display_get_default();
        GdkDevice* ptr = gdk_seat_get_pointer(gdk_display_get_default_seat(d));
        int x = 0, y = 0;
        gdk_device_get_position(ptr, nullptr, &x, &y);
        gtk_window_begin_move_drag(GTK_WINDOW(w->window), 1, x, y, GDK_CURRENT_TIME);
        return respond(Reply::null());
    }
    if (name == "plugin:opener|open_url") {
        const std::string* url = str_arg(args, "url");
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
    if (name == "plugin:process|exit" || name == "plugin:process|restart") {
        if (name == "plugin:process|restart") restart_requested = true;
        respond(Reply::null());
        if (quit) post_main(quit);
        return;
    }
    if (name.starts_with("plugin:updater|")) return updater_call(label, name, std::move(respond));
    respond(Reply::error(fmt::format("{} is not supported by this shell", name)));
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
