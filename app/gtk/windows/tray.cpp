#include "gtk/windows/tray.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <fmt/format.h>

#include <map>
#include <memory>
#include <optional>

#include "gtk/webview/bundle.h"
#include "gtk/webview/main_thread.h"
#include "gtk/windows/desktop_reads.h"
#include "shell/probe_log.h"
#include "zorvik/common/fs.h"

namespace zorvik::shell::gtk {
namespace {

GdkPixbuf* pixbuf_of(const RgbaImage& img) {
    auto* copy = new std::vector<std::uint8_t>(img.pixels);
    return gdk_pixbuf_new_from_data(
        copy->data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(img.width), static_cast<int>(img.height),
        static_cast<int>(img.width * 4),
        +[](guchar*, gpointer d) { delete static_cast<std::vector<std::uint8_t>*>(d); }, copy);
}

// The indicator names its icons; both images are written as PNGs into a folder of the user's
// own, which becomes the indicator's icon theme path.
Status write_icon(const std::filesystem::path& dir, const char* name, const RgbaImage& img) {
    GdkPixbuf* pb = pixbuf_of(img);
    GError* e = nullptr;
    const auto path = dir / (std::string(name) + ".png");
    const bool ok = gdk_pixbuf_save(pb, path.c_str(), "png", &e, nullptr);
    g_object_unref(pb);
    if (!ok) {
        std::string t = e ? e->message : "could not write the tray icon";
        if (e) g_error_free(e);
        return fail(t);
    }
    return {};
}

// Draws the Tray on the indicator; every call lands on the main thread.
class IndicatorView : public TrayView {
public:
    void set_icon(bool dot) override {
        post_main([this, dot] {
            dot_ = dot;
            apply_icon();
        });
    }
    void set_tooltip(const std::string& text) override {
        post_main([this, text] {
            tooltip_ = text;
            if (indicator) app_indicator_set_title(indicator, text.c_str());
            apply_icon();
        });
    }
    void set_item_text(std::string_view id, const std::string& text) override {
        post_main([this, id = std::string(id), text] {
            if (auto it = items.find(id); it != items.end())
                gtk_menu_item_set_label(GTK_MENU_ITEM(it->second), text.c_str());
        });
    }
    void set_item_enabled(std::string_view id, bool on) override {
        post_main([this, id = std::string(id), on] {
            if (auto it = items.find(id); it != items.end()) gtk_widget_set_sensitive(it->second, on);
        });
    }

    AppIndicator* indicator = nullptr;
    std::map<std::string, GtkWidget*, std::less<>> items;

private:
    // The tooltip also describes the icon, for hosts that show no title.
    void apply_icon() {
        if (indicator)
            app_indicator_set_icon_full(indicator, dot_ ? "zorvik-tray-busy" : "zorvik-tray", tooltip_.c_str());
    }
    bool dot_ = false;
    std::string tooltip_;
};

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

// Follows whether a panel shows the icon: the StatusNotifier watcher's bus name as it comes
// and goes, and its hosts as it announces them, asked again after each of its signals. Lives
// as long as the application; main thread.
struct HostWatch {
    std::weak_ptr<Tray> tray;
    GDBusConnection* bus = nullptr;
    bool watcher = false;
    std::optional<bool> told;  // what the probe log last said
    std::uint64_t asked = 0;   // answers to an older question are dropped
    GCancellable* pending = nullptr;

    void set(bool shown) {
        if (auto t = tray.lock()) t->set_shown(shown);
        if (told == shown) return;
        told = shown;
        probe_log(shown ? "tray: a StatusNotifier host shows the icon" : "tray: no StatusNotifier host shows the icon");
    }

    void ask() {
        if (pending) {
            g_cancellable_cancel(pending);
            g_object_unref(pending);
        }
        pending = g_cancellable_new();
        const auto question = ++asked;
        struct Ask {
            HostWatch* self;
            std::uint64_t question;
        };
        g_dbus_connection_call(
            bus, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, pending,
            +[](GObject* source, GAsyncResult* res, gpointer d) {
                std::unique_ptr<Ask> a(static_cast<Ask*>(d));
                GError* e = nullptr;
                GVariant* r = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &e);
                if (e) g_error_free(e);
                if (a->question != a->self->asked || !a->self->watcher) {
                    if (r) g_variant_unref(r);
                    return;
                }
                bool host = false;
                if (r) {
                    GVariant* v = nullptr;
                    g_variant_get(r, "(v)", &v);
                    host = g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(v);
                    g_variant_unref(v);
                    g_variant_unref(r);
                }
                a->self->set(host);
            },
            new Ask{this, question});
    }

    void start() {
        GError* e = nullptr;
        bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &e);
        if (!bus) {
            probe_log(fmt::format("tray: no session bus ({})", e ? e->message : "unknown error"));
            if (e) g_error_free(e);
            set(false);
            return;
        }
        // Host registrations, and a watcher that tells changes only through its properties.
        auto on_signal =
            +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer d) {
                auto* self = static_cast<HostWatch*>(d);
                if (self->watcher) self->ask();
            };
        g_dbus_connection_signal_subscribe(bus, kWatcherName, kWatcherName, nullptr, kWatcherPath, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
        g_dbus_connection_signal_subscribe(bus, kWatcherName, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                           kWatcherPath, kWatcherName, G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this,
                                           nullptr);
        g_bus_watch_name_on_connection(
            bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
            +[](GDBusConnection*, const gchar*, const gchar*, gpointer d) {
                auto* self = static_cast<HostWatch*>(d);
                self->watcher = true;
                self->ask();
            },
            +[](GDBusConnection*, const gchar*, gpointer d) {
                auto* self = static_cast<HostWatch*>(d);
                self->watcher = false;
                ++self->asked;
                self->set(false);
            },
            this, nullptr);
    }
};
HostWatch* host_watch = nullptr;

}  // namespace

bool tray_icon_shown(App& app) {
    auto t = tray_of(app);
    if (!t) return false;
    if (t->shown()) return true;
    // Without a watcher the indicator falls back to an icon in a system tray, if one runs.
    return host_watch && !host_watch->watcher && system_tray_running();
}

std::optional<RgbaImage> default_window_icon() {
    auto svg = bundle_read("/zorvik.svg");
    if (!svg) return std::nullopt;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("svg", nullptr);
    if (!loader) return std::nullopt;
    gdk_pixbuf_loader_set_size(loader, 64, 64);
    const bool ok =
        gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(svg->data()), svg->size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pb = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    std::optional<RgbaImage> out;
    if (pb && gdk_pixbuf_get_has_alpha(pb) && gdk_pixbuf_get_n_channels(pb) == 4) {
        RgbaImage img;
        img.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pb));
        img.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pb));
        const int stride = gdk_pixbuf_get_rowstride(pb);
        const guchar* px = gdk_pixbuf_read_pixels(pb);
        for (std::uint32_t y = 0; y < img.height; ++y)
            img.pixels.insert(img.pixels.end(), px + y * stride, px + y * stride + img.width * 4);
        out = std::move(img);
    }
    g_object_unref(loader);
    return out;
}

std::shared_ptr<Tray> tray_of(App& app) {
    auto holder = app.states().get<std::shared_ptr<Tray>>();
    return holder ? *holder : nullptr;
}

Result<std::shared_ptr<Tray>> build_tray(App& app, TrayActions actions) {
    return run_on_main([&app, actions = std::move(actions)]() mutable -> Result<std::shared_ptr<Tray>> {
        if (auto t = tray_of(app)) return t;
        auto plain = default_window_icon();
        if (!plain)
            return fail(
                "the application has no default window icon: the page bundle's zorvik.svg (the bundle icon "
                "setting) is missing");
        RgbaImage dot = *plain;
        paint_red_dot(dot.pixels, dot.width, dot.height);
        // The facility never makes it inside a runtime folder of someone else's.
        const auto dir = probe_log_dir() / "tray";
        if (auto s = make_private_dir(dir); !s) return fail(fmt::format("tray icons: {}", s.error().message()));
        if (auto s = write_icon(dir, "zorvik-tray", *plain); !s) return std::unexpected(s.error());
        if (auto s = write_icon(dir, "zorvik-tray-busy", dot); !s) return std::unexpected(s.error());

        // Views and menus live as long as the application.
        auto* view = new IndicatorView;
        auto shared_view = std::shared_ptr<IndicatorView>(view, [](IndicatorView*) {});
        // Without a status notifier host the indicator falls back to a plain status icon, and that
        // fallback looks for its icon path in the default icon theme's list and reads past the list's
        // end when the path is absent. Listing it first keeps that search inside the list.
        gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), dir.c_str());
        view->indicator = app_indicator_new_with_path("zorvik", "zorvik-tray",
                                                      APP_INDICATOR_CATEGORY_APPLICATION_STATUS, dir.c_str());
        if (!view->indicator) return fail("the indicator library could not make the tray icon");
        GtkWidget* menu = gtk_menu_new();
        auto tray = std::make_shared<Tray>(shared_view, std::move(actions));
        auto* weak = new std::weak_ptr<Tray>(tray);
        for (const auto& item : kTrayItems) {
            if (item.id.empty()) {
                gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
                continue;
            }
            GtkWidget* w = gtk_menu_item_new_with_label(std::string(item.text).c_str());
            gtk_widget_set_sensitive(w, item.enabled);
            g_object_set_data_full(G_OBJECT(w), "zorvik-id", g_strdup(std::string(item.id).c_str()), g_free);
            g_signal_connect(w, "activate", G_CALLBACK(+[](GtkMenuItem* mi, gpointer d) {
                                 auto t = static_cast<std::weak_ptr<Tray>*>(d)->lock();
                                 auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(mi), "zorvik-id"));
                                 if (t && id) t->on_menu(id);
                             }),
                             weak);
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), w);
            view->items.emplace(std::string(item.id), w);
        }
        gtk_widget_show_all(menu);
        app_indicator_set_menu(view->indicator, GTK_MENU(menu));
        // Indicator hosts open the menu on a left click; the activation they offer besides (the
        // middle click) opens the settings, as a left click on a plain tray icon would.
        app_indicator_set_secondary_activate_target(view->indicator, view->items.at("tray:settings"));
        app_indicator_set_status(view->indicator, APP_INDICATOR_STATUS_ACTIVE);
        tray->refresh();
        app.states().manage(std::make_shared<std::shared_ptr<Tray>>(tray));
        if (!host_watch) {
            host_watch = new HostWatch;
            host_watch->tray = tray;
            host_watch->start();
        }
        return tray;
    });
}

}  // namespace zorvik::shell::gtk
