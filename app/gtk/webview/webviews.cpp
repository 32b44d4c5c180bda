#include "gtk/webview/webviews.h"

#include <gdk/gdkx.h>
#include <gio/gunixinputstream.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>
#undef Status  // Xlib's macro would hide zorvik::Status
#include <jsc/jsc.h>

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "gtk/webview/bundle.h"
#include "gtk/webview/main_thread.h"
#include "gtk/webview/page_background.h"
#include "gtk/webview/shape.h"
#include "shell/json_text.h"
#include "shell/probe_log.h"
#include "surface/app_config.h"
#include "surface/permissions.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/json_writer.h"
#include "zorvik/platform/env.h"

namespace zorvik::shell::gtk {

namespace {

std::string js_string(std::string_view s) {
    const std::string out = json_quoted(s);
    // U+2028/2029 are fine in JSON but end lines in older script parsers.
    std::string safe;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out.compare(i, 3, "\xE2\x80\xA8") == 0) {
            safe += "\\u2028";
            i += 2;
        } else if (out.compare(i, 3, "\xE2\x80\xA9") == 0) {
            safe += "\\u2029";
            i += 2;
        } else
            safe += out[i];
    }
    return safe;
}

std::string base64(std::string_view bytes) {
    gchar* b = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string s = b;
    g_free(b);
    return s;
}

void finish_bytes(WebKitURISchemeRequest* req, std::string data, std::string_view type) {
    auto* copy = new std::string(std::move(data));
    GBytes* bytes = g_bytes_new_with_free_func(
        copy->data(), copy->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, copy);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    auto* resp = webkit_uri_scheme_response_new(stream, static_cast<gint64>(copy->size()));
    webkit_uri_scheme_response_set_content_type(resp, std::string(type).c_str());
    webkit_uri_scheme_request_finish_with_response(req, resp);
    g_object_unref(resp);
    g_object_unref(stream);
}

void finish_error(WebKitURISchemeRequest* req, const std::string& text) {
    GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text.c_str());
    webkit_uri_scheme_request_finish_error(req, e);
    g_error_free(e);
}

}  // namespace

WebShell::WebShell() {
    // Every window shares one web process that sits idle most of the day. Past 80 MB of its
    // own it drops its caches and collects (checked every 5 s), which keeps the shell's
    // idle footprint down; it is never killed for its size.
    WebKitMemoryPressureSettings* mp = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(mp, 200);
    webkit_memory_pressure_settings_set_conservative_threshold(mp, 0.33);
    webkit_memory_pressure_settings_set_strict_threshold(mp, 0.4);
    webkit_memory_pressure_settings_set_kill_threshold(mp, 0);
    webkit_memory_pressure_settings_set_poll_interval(mp, 5);
    // The shell's side of WebKit opens a GL display when the context is made, for composited
    // pages it never gets (the views paint in software, below). With no GL vendor listed then
    // (the GL dispatch library reads the list once, at its first use), the shell keeps the GL
    // driver out of its own process; the page process, started later, inherits the environment
    // as it was and gets its GL. A user's own vendor list is kept.
    platform::with_env_default("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/zorvik-no-egl-vendor.json", [&] {
        context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", mp, nullptr));
    });
    webkit_memory_pressure_settings_free(mp);
    webkit_web_context_register_uri_scheme(context_, std::string(bundle_scheme).c_str(), &WebShell::on_scheme, this,
                                           nullptr);
    webkit_web_context_register_uri_scheme(context_, std::string(asset_scheme).c_str(), &WebShell::on_asset, this,
                                           nullptr);
    auto* sec = webkit_web_context_get_security_manager(context_);
    webkit_security_manager_register_uri_scheme_as_secure(sec, std::string(bundle_scheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, std::string(bundle_scheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, std::string(asset_scheme).c_str());
}

void WebShell::on_scheme(WebKitURISchemeRequest* req, gpointer) {
    const char* uri = webkit_uri_scheme_request_get_uri(req);
    auto path = bundle_path(uri ? uri : "");
    if (!path) return finish_error(req, "not a page of the bundle");
    auto data = bundle_read(*path);
    if (!data) return finish_error(req, fmt::format("{} is not in the page bundle", *path));
    std::string p = *path == "/" ? "/index.html" : *path;
    finish_bytes(req, std::move(*data), bundle_content_type(p));
}

void WebShell::on_asset(WebKitURISchemeRequest* req, gpointer self) {
    auto* shell = static_cast<WebShell*>(self);
    const char* uri = webkit_uri_scheme_request_get_uri(req);
    auto path = asset_request_path(uri ? uri : "");
    if (!path) return finish_error(req, "not an asset address");
    // Streamed from the very descriptor that was checked rather than read whole here: the main
    // loop only opens it, and GIO reads a regular file in its worker threads.
    auto asset = open_asset(shell->home_, *path);
    if (!asset) return finish_error(req, asset.error());
    struct stat st {};
    const int fd = ::dup(::fileno(asset->file.get()));
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0) ::close(fd);
        return finish_error(req, fmt::format("asset refused: {} cannot be read", *path));
    }
    GInputStream* stream = g_unix_input_stream_new(fd, TRUE);
    auto* resp = webkit_uri_scheme_response_new(stream, static_cast<gint64>(st.st_size));
    webkit_uri_scheme_response_set_content_type(
        resp, std::string(bundle_content_type(asset->path.filename().string())).c_str());
    webkit_uri_scheme_request_finish_with_response(req, resp);
    g_object_unref(resp);
    g_object_unref(stream);
}

// A page whose web process crashed or ran out of memory is a blank window until it loads again.
// One that dies again at once, time after time, is left as it is rather than reloaded forever.
void WebShell::on_web_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason why, gpointer self_win) {
    if (why == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    auto* w = static_cast<Win*>(self_win);
    const char* what = why == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory" : "crashed";
    const gint64 now = g_get_monotonic_time();
    w->quick_crashes = (w->reloaded_at != 0 && now - w->reloaded_at < 10 * G_USEC_PER_SEC) ? w->quick_crashes + 1 : 1;
    if (w->quick_crashes > 3) {
        probe_log(
            fmt::format("page {}: its web process {} again, soon after each of 3 reloads; left blank", w->label, what));
        return;
    }
    probe_log(fmt::format("page {}: its web process {}; loading the page again", w->label, what));
    w->reloaded_at = now;
    webkit_web_view_reload(view);
}

WebShell::Win* WebShell::find(std::string_view label) {
    std::lock_guard l(mu_);
    auto it = wins_.find(label);
    return it == wins_.end() ? nullptr : it->second.get();
}

void WebShell::listen(PageEvent event, Listener l) {
    std::lock_guard g(listeners_mu_);
    listeners_.emplace(std::string(event.name), std::move(l));
}

bool WebShell::exists(std::string_view label) { return find(label) != nullptr; }

std::optional<std::uint64_t> WebShell::native_handle(std::string_view label) {
    std::string l(label);
    return run_on_main([this, l]() -> std::optional<std::uint64_t> {
        Win* w = find(l);
        if (!w) return std::nullopt;
        GdkWindow* g = gtk_widget_get_window(w->window);
        if (!g || !GDK_IS_X11_WINDOW(g)) return std::nullopt;
        return static_cast<std::uint64_t>(gdk_x11_window_get_xid(g));
    });
}

Status WebShell::create(const WindowSpec& spec) {
    return run_on_main([this, spec]() { return create_on_main(spec); });
}

Status WebShell::create_on_main(const WindowSpec& spec) {
    if (find(spec.label)) return fail(fmt::format("a window labelled {} already exists", spec.label));
    auto win = std::make_unique<Win>();
    win->label = spec.label;
    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(w), spec.title.c_str());
    gtk_window_set_role(GTK_WINDOW(w), spec.label.c_str());
    gtk_window_set_default_size(GTK_WINDOW(w), static_cast<int>(spec.width), static_cast<int>(spec.height));
    if (!spec.resizable) gtk_widget_set_size_request(w, static_cast<int>(spec.width), static_cast<int>(spec.height));
    gtk_window_set_resizable(GTK_WINDOW(w), spec.resizable);
    gtk_window_set_decorated(GTK_WINDOW(w), spec.decorations);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(w), spec.skip_taskbar);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(w), spec.skip_taskbar);
    gtk_window_set_keep_above(GTK_WINDOW(w), spec.always_on_top);
    gtk_window_set_focus_on_map(GTK_WINDOW(w), spec.focused);
    if (spec.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(w);
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(w, rgba);
        gtk_widget_set_app_paintable(w, TRUE);
    }

    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(ucm, "zorvik");
    g_signal_connect(ucm, "script-message-received::zorvik", G_CALLBACK(&WebShell::on_script_message), win.get());
    // A desktop test drives the main window's real page with a script of its own, run once the
    // page has loaded, as a user's clicks and typing would.
    if (const auto script = platform::env_text("ZORVIK_PAGE_SCRIPT"); script && spec.label == "main") {
        if (auto text = read_file(*script, named_file(std::uintmax_t{16} << 20))) {
            WebKitUserScript* us = webkit_user_script_new(text->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
            webkit_user_content_manager_add_script(ucm, us);
            webkit_user_script_unref(us);
        } else {
            probe_log(fmt::format("page script {} not read: {}", *script, text.error().message()));
        }
    }
    WebKitWebView* related = first_view_;
    // No GPU compositing: the pages are panels and lists, and where the GL is done in software it
    // costs a web process some 200 MB, each overlay showing hundreds of milliseconds and the
    // library's first rows a third of their time.
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    auto* view = WEBKIT_WEB_VIEW(related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                        "user-content-manager", ucm, "settings", settings, nullptr)
                                         : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                                        "user-content-manager", ucm, "settings", settings, nullptr));
    g_object_unref(settings);
    if (!first_view_) first_view_ = WEBKIT_WEB_VIEW(g_object_ref(view));
    g_object_unref(ucm);
    g_object_set_data(G_OBJECT(view), "zorvik-shell", this);
    // Page console lines on standard output when asked for, to see what a page complains about.
    if (auto v = platform::env_raw("ZORVIK_PAGE_CONSOLE"); v && *v != "0")
        webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(view), TRUE);
    if (spec.transparent) {
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(view, &clear);
    } else if (page_background_) {
        paint_page_background(w, GTK_WIDGET(view), *page_background_);
    }
    gtk_container_add(GTK_CONTAINER(w), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));
    win->window = w;
    win->view = view;

    // Closing the main window ends the application; other windows only hide.
    g_signal_connect(w, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                         auto* win = static_cast<Win*>(data);
                         auto* shell = static_cast<WebShell*>(g_object_get_data(G_OBJECT(win->view), "zorvik-shell"));
                         if (shell->on_close_ && shell->on_close_(win->label)) return TRUE;
                         hide_keeping_place(*win);
                         return TRUE;
                     }),
                     win.get());

    g_signal_connect(view, "web-process-terminated", G_CALLBACK(&WebShell::on_web_process_ended), win.get());
    g_signal_connect(
        view, "load-failed",
        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) -> gboolean {
            probe_log(fmt::format("page {}: {} did not load: {}", static_cast<Win*>(data)->label, uri,
                                  error ? error->message : "no reason given"));
            return FALSE;
        }),
        win.get());

    gtk_widget_realize(w);
    // Without a compositor a see-through window shows black where its page paints nothing.
    if (spec.transparent) follow_painted_shape(w);
    webkit_web_view_load_uri(view, bundle_url(spec.page).c_str());
    Win* raw = win.get();
    {
        std::lock_guard l(mu_);
        wins_.emplace(spec.label, std::move(win));
    }
    if (spec.visible) {
        gtk_widget_show(raw->window);
        if (spec.focused) gtk_window_present(GTK_WINDOW(raw->window));
    }
    return {};
}

GtkWindow* WebShell::gtk_window(std::string_view label) {
    Win* w = find(label);
    return w ? GTK_WINDOW(w->window) : nullptr;
}

namespace {
std::unexpected<Error> no_window(std::string_view label) { return fail(fmt::format("no window labelled {}", label)); }

// Logical pixels. A fixed-size window keeps the new size.
std::pair<int, int> request_size(GtkWidget* window, int width, int height) {
    const int w = std::max(1, width), h = std::max(1, height);
    if (!gtk_window_get_resizable(GTK_WINDOW(window))) gtk_widget_set_size_request(window, w, h);
    gtk_window_resize(GTK_WINDOW(window), w, h);
    return {w, h};
}

// Logical pixels.
void move_window(GtkWidget* window, int x, int y) {
    gtk_window_move(GTK_WINDOW(window), x, y);
    // A hidden window keeps the position for its next showing; move its X window too, so it is
    // there already.
    if (!gtk_widget_get_mapped(window))
        if (GdkWindow* g = gtk_widget_get_window(window)) gdk_window_move(g, x, y);
}
}  // namespace

// A window the window manager places is placed afresh whenever it is mapped again, unless it says
// where it wants to be: the place it had when hidden is kept and asked for at its next showing.
// Click-through overlays and popups are placed by the shell itself at each showing.
void WebShell::hide_keeping_place(Win& w) {
    if (gtk_widget_get_mapped(w.window) && !g_object_get_data(G_OBJECT(w.window), "zorvik-notification")) {
        int x = 0, y = 0;
        gtk_window_get_position(GTK_WINDOW(w.window), &x, &y);
        w.kept_place = std::pair{x, y};
        w.kept_seq = w.bounds_seq;
    }
    gtk_widget_hide(w.window);
}

Status WebShell::show(std::string_view label) {
    if (!find(label)) return no_window(label);
    std::string l(label);
    post_main([this, l] {
        Win* w = find(l);
        if (!w) return;
        if (auto place = std::exchange(w->kept_place, std::nullopt);
            place && w->kept_seq == w->bounds_seq && !gtk_widget_get_visible(w->window))
            move_window(w->window, place->first, place->second);
        gtk_widget_show(w->window);
        // A click-through window is one the window manager does not manage, nor keep above:
        // raised at every showing.
        if (GdkWindow* g = gtk_widget_get_window(w->window);
            g && g_object_get_data(G_OBJECT(w->window), "zorvik-notification"))
            gdk_window_raise(g);
    });
    return {};
}

Status WebShell::hide(std::string_view label) {
    if (!find(label)) return no_window(label);
    std::string l(label);
    post_main([this, l] {
        if (Win* w = find(l)) hide_keeping_place(*w);
        trim_heap_soon();
    });
    return {};
}

// A window goes away after its work (a capture's frames, a recording's joins): the heap that
// work freed is given back once the shell has been quiet for a few seconds, not kept for good.
void WebShell::trim_heap_soon() {
    if (trim_timer_ != 0) g_source_remove(trim_timer_);
    trim_timer_ = g_timeout_add_seconds(
        3,
        [](gpointer self) -> gboolean {
            static_cast<WebShell*>(self)->trim_timer_ = 0;
            malloc_trim(0);
            return G_SOURCE_REMOVE;
        },
        this);
}

Status WebShell::focus(std::string_view label) {
    if (!find(label)) return no_window(label);
    std::string l(label);
    post_main([this, l] {
        Win* w = find(l);
        if (!w) return;
        GdkWindow* g = gtk_widget_get_window(w->window);
        guint32 t = g && GDK_IS_X11_WINDOW(g) ? gdk_x11_get_server_time(g) : GDK_CURRENT_TIME;
        gtk_window_present_with_time(GTK_WINDOW(w->window), t);
    });
    return {};
}

Status WebShell::unminimise(std::string_view label) {
    if (!find(label)) return no_window(label);
    std::string l(label);
    post_main([this, l] {
        if (Win* w = find(l)) gtk_window_deiconify(GTK_WINDOW(w->window));
    });
    return {};
}

Status WebShell::move_to(std::string_view label, Point p) {
    if (!find(label)) return no_window(label);
    std::string l(label);
    return run_on_main([this, l, p]() -> Status {
        Win* w = find(l);
        if (!w) return no_window(l);
        const int scale = gtk_widget_get_scale_factor(w->window);
        // A later request: the re-moves a placement left pending must not undo it (a drag).
        ++w->bounds_seq;
        move_window(w->window, p.x / scale, p.y / scale);
        return {};
    });
}

Status WebShell::resize_to(std::string_view label, std::int32_t width, std::int32_t height) {
    if (!find(label)) return no_window(label);
    std::string l(label);
    // In step with move_to, so that a resize and then a move land in that order: a wide window
    // moved to where only its narrower self fits is pushed back on screen by the window manager.
    run_on_main([this, l, width, height] {
        Win* w = find(l);
        if (!w) return;
        const int s = gtk_widget_get_scale_factor(w->window);
        request_size(w->window, width / s, height / s);
    });
    return {};
}

Status WebShell::set_bounds(std::string_view label, Rect r) {
    if (!find(label)) return no_window(label);
    std::string l(label);
    return run_on_main([this, l, r]() -> Status {
        Win* w = find(l);
        if (!w) return no_window(l);
        const int s = gtk_widget_get_scale_factor(w->window);
        const auto [lw, lh] = request_size(w->window, r.w / s, r.h / s);
        // GTK moves a shown window at once, at its old size, and resizes it later: a window
        // manager that keeps windows on screen pushes a wide one that is about to narrow away
        // from the edge. One request with both puts it where it belongs.
        GdkWindow* g = gtk_widget_get_window(w->window);
        const unsigned seq = ++w->bounds_seq;
        if (!g || !gtk_widget_get_mapped(w->window)) {
            move_window(w->window, r.x / s, r.y / s);
            return {};
        }
        gdk_window_move_resize(g, r.x / s, r.y / s, lw, lh);
        // A window manager may still place the window by its old size; once the new size has
        // settled it is moved again, unless a later request has come since.
        struct Again {
            WebShell* shell;
            std::string label;
            unsigned seq;
            int x, y;
        };
        for (guint ms : {150u, 600u})
            g_timeout_add_full(
                G_PRIORITY_DEFAULT, ms,
                +[](gpointer p) -> gboolean {
                    auto* a = static_cast<Again*>(p);
                    if (Win* w = a->shell->find(a->label); w && w->bounds_seq == a->seq)
                        gtk_window_move(GTK_WINDOW(w->window), a->x, a->y);
                    return G_SOURCE_REMOVE;
                },
                new Again{this, l, seq, r.x / s, r.y / s}, [](gpointer p) { delete static_cast<Again*>(p); });
        return {};
    });
}

std::optional<Rect> WebShell::outer_rect(std::string_view label) {
    std::string l(label);
    return run_on_main([this, l]() -> std::optional<Rect> {
        Win* w = find(l);
        if (!w) return std::nullopt;
        GdkWindow* g = gtk_widget_get_window(w->window);
        if (!g) return std::nullopt;
        GdkRectangle r;
        gdk_window_get_frame_extents(g, &r);
        int s = gtk_widget_get_scale_factor(w->window);
        return Rect{r.x * s, r.y * s, r.width * s, r.height * s};
    });
}

bool WebShell::visible(std::string_view label) {
    std::string l(label);
    return run_on_main([this, l] {
        Win* w = find(l);
        return w && gtk_widget_get_visible(w->window);
    });
}

std::optional<std::pair<int, int>> WebShell::inner_size(std::string_view label) {
    std::string l(label);
    return run_on_main([this, l]() -> std::optional<std::pair<int, int>> {
        Win* w = find(l);
        if (!w) return std::nullopt;
        int s = gtk_widget_get_scale_factor(w->window);
        return std::pair{gtk_widget_get_allocated_width(GTK_WIDGET(w->view)) * s,
                         gtk_widget_get_allocated_height(GTK_WIDGET(w->view)) * s};
    });
}

std::optional<Point> WebShell::pointer_position() {
    return run_on_main([]() -> std::optional<Point> {
        GdkDisplay* d = gdk_display_get_default();
        if (!d) return std::nullopt;
        GdkDevice* ptr = gdk_seat_get_pointer(gdk_display_get_default_seat(d));
        if (!ptr) return std::nullopt;
        int x = 0, y = 0;
        gdk_device_get_position(ptr, nullptr, &x, &y);
        return Point{x, y};
    });
}

Status WebShell::post_to_main(std::function<void()> fn) {
    if (!post_main(std::move(fn))) return fail("the main thread cannot be reached");
    return {};
}

void WebShell::run_script(std::string_view label, std::string script) {
    post_main([this, target = std::string(label), script = std::move(script)] {
        Win* w = find(target);
        if (!w) return;
        const char* uri = webkit_web_view_get_uri(w->view);
        if (uri && is_bundle_origin(uri)) deliver(*w, script);
    });
}

void WebShell::deliver(Win& w, const std::string& script) {
    webkit_web_view_evaluate_javascript(w.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

bool WebShell::emit(PageEvent event, std::string payload_json) {
    return relay("", event.name, std::move(payload_json));
}

bool WebShell::emit_to(std::string_view label, PageEvent event, std::string payload_json) {
    return relay(label, event.name, std::move(payload_json));
}

bool WebShell::relay(std::string_view label, std::string_view name, std::string payload_json) {
    {
        std::vector<Listener> ls;
        {
            std::lock_guard g(listeners_mu_);
            auto [a, b] = listeners_.equal_range(name);
            for (auto it = a; it != b; ++it) ls.push_back(it->second);
        }
        for (auto& l : ls) l(payload_json);
    }
    std::string script =
        fmt::format("window.__zorvik_event && window.__zorvik_event({}, {});", js_string(name), payload_json);
    std::string target(label);
    post_main([this, script = std::move(script), target] {
        std::vector<Win*> all;
        {
            std::lock_guard l(mu_);
            for (auto& [k, w] : wins_)
                if (target.empty() || k == target) all.push_back(w.get());
        }
        for (Win* w : all) {
            // Only pages of the bundle, in windows whose set grants event listening, get events.
            const char* uri = webkit_web_view_get_uri(w->view);
            if (!uri || !is_bundle_origin(uri) || !page_events_allowed(w->label)) continue;
            deliver(*w, script);
        }
    });
    return true;
}

void WebShell::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* r, gpointer data) {
    auto* w = static_cast<Win*>(data);
    auto* shell = static_cast<WebShell*>(g_object_get_data(G_OBJECT(w->view), "zorvik-shell"));
    shell->on_message(w, webkit_javascript_result_get_js_value(r));
}

void WebShell::on_message(Win* w, JSCValue* value) {
    char* text = jsc_value_to_json(value, 0);
    std::string json = text ? text : "null";
    g_free(text);
    auto msg = json::parse(json);
    // A call whose text is not valid Unicode is still answered, with a refusal.
    bool lone_surrogate = false;
    if (!msg) {
        msg = json::parse(mask_lone_surrogates(json));
        lone_surrogate = msg.has_value();
    }
    if (!msg || !msg->as_object()) return;
    const json::Value* idv = msg->find_last("id");
    const json::Value* cmdv = msg->find_last("cmd");
    if (!idv || !idv->as_unsigned() || !cmdv || !cmdv->as_string()) return;
    std::uint64_t id = *idv->as_unsigned();
    std::string label = w->label;
    Responder respond([this, label, id](Reply reply) {
        std::string payload;
        bool ok = reply.kind != Reply::Kind::Error;
        if (reply.kind == Reply::Kind::Json)
            payload = reply.data;
        else if (reply.kind == Reply::Kind::Bytes)
            payload = fmt::format("Uint8Array.from(atob(\"{}\"), (c) => c.charCodeAt(0)).buffer", base64(reply.data));
        else
            payload = js_string(reply.data);
        std::string script = fmt::format("window.__zorvik_reply && window.__zorvik_reply({}, {}, {});", id,
                                         ok ? "true" : "false", payload);
        post_main([this, label, script = std::move(script)] {
            if (Win* target = find(label)) deliver(*target, script);
        });
    });
    const std::string& cmd = *cmdv->as_string();
    if (lone_surrogate) {
        respond(Reply::error(
            fmt::format("{} refused: the call holds text that is not valid Unicode (a lone surrogate)", cmd)));
        return;
    }
    const char* uri = webkit_web_view_get_uri(w->view);
    if (!uri || !is_bundle_origin(uri)) {
        respond(Reply::error(fmt::format("{} refused: this page is not one of the application's own", cmd)));
        return;
    }
    json::Value args;
    if (const json::Value* a = msg->find_last("args")) args = *a;
    if (is_plugin_command(cmd)) {
        if (!plugin_allowed(label, cmd)) {
            respond(Reply::error(fmt::format("{} not allowed for the window {}", cmd, label)));
            return;
        }
        plugin_call(w, cmd, args, std::move(respond));
        return;
    }
    Call call{cmd, std::move(args), label, respond};
    if (!handler_ || !handler_(std::move(call))) respond(Reply::error(fmt::format("command {} not found", cmd)));
}

}  // namespace zorvik::shell::gtk
