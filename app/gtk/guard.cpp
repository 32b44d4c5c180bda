#include "guard.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#undef Status  // Xlib's macro would hide zorvik::Status

#include <fmt/format.h>

#include <chrono>
#include <thread>

#include "main_thread.h"
#include "shell/activation_guard.h"
#include "shell/probe_log.h"
#include "x11_util.h"
#include "zorvik/common/thread.h"
#include "zorvik/platform/thread_name.h"

namespace zorvik::shell::gtk {

namespace {
std::uint32_t style_of(GtkWindow* w) {
    std::uint32_t s = 0;
    if (!gtk_window_get_accept_focus(w)) s |= kNoActivate;
    if (gtk_window_get_skip_taskbar_hint(w)) s |= kToolWindow;
    if (gtk_widget_get_visual(GTK_WIDGET(w)) == gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(w))))
        s |= kLayered;
    return s;
}

// Child X windows of the window's frame, with their class names.
std::string children_of(GtkWindow* w) {
    GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w));
    if (!g || !GDK_IS_X11_WINDOW(g)) return "";
    Display* d = GDK_WINDOW_XDISPLAY(g);
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    std::string out;
    gdk_x11_display_error_trap_push(gdk_window_get_display(g));
    if (XQueryTree(d, GDK_WINDOW_XID(g), &root, &parent, &kids, &n)) {
        for (unsigned i = 0; i < n; ++i) {
            XClassHint hint{};
            std::string name = "?";
            if (XGetClassHint(d, kids[i], &hint)) {
                name = hint.res_class ? hint.res_class : "?";
                if (hint.res_name) XFree(hint.res_name);
                if (hint.res_class) XFree(hint.res_class);
            }
            if (!out.empty()) out += ' ';
            out += name;
        }
        if (kids) XFree(kids);
    }
    gdk_x11_display_error_trap_pop_ignored(gdk_window_get_display(g));
    return out;
}
}  // namespace

Result<std::uint32_t> make_noactivate_topmost(WebShell& shell, const std::string& label) {
    GtkWindow* w = shell.gtk_window(label);
    if (!w) return fail(fmt::format("no HWND: no window labelled {}", label));
    gtk_window_set_accept_focus(w, FALSE);
    gtk_window_set_focus_on_map(w, FALSE);
    gtk_window_set_skip_taskbar_hint(w, TRUE);
    gtk_window_set_skip_pager_hint(w, TRUE);
    gtk_window_set_keep_above(w, TRUE);
    std::uint32_t s = style_of(w);
    if (!(s & kNoActivate)) return fail(fmt::format("WS_EX_NOACTIVATE did not stick (ex-style 0x{:X})", s));
    if (!(s & kToolWindow)) return fail(fmt::format("WS_EX_TOOLWINDOW did not stick (ex-style 0x{:X})", s));
    return s;
}

std::string describe_ex_style(std::uint32_t style) {
    std::string set, absent;
    for (auto [bit, name] : {std::pair{kNoActivate, "NOACTIVATE"}, std::pair{kToolWindow, "TOOLWINDOW"},
                             std::pair{kTransparent, "TRANSPARENT"}, std::pair{kLayered, "LAYERED"}}) {
        std::string& into = (style & bit) ? set : absent;
        if (!into.empty()) into += ',';
        into += name;
    }
    return fmt::format("ex-style 0x{:X} set=[{}] absent=[{}]", style, set, absent);
}

Status install_activation_guard(WebShell& shell, const std::string& label) {
    GtkWindow* w = shell.gtk_window(label);
    if (!w) return fail(fmt::format("no window labelled {}", label));
    if (g_object_get_data(G_OBJECT(w), "zorvik-guard")) return {};
    g_object_set_data(G_OBJECT(w), "zorvik-guard", GINT_TO_POINTER(1));
    // Remember who had the foreground when the pointer entered, so a click that activates
    // the window anyway can give it back.
    g_signal_connect(w, "enter-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                         auto fg = foreground_window();
                         std::uint64_t none = 0;
                         guard_pending_restore().compare_exchange_strong(none, fg.handle);
                         return FALSE;
                     }),
                     nullptr);
    g_signal_connect(w, "focus-in-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer) -> gboolean {
                         GdkWindow* g = gtk_widget_get_window(widget);
                         std::uint64_t self = g && GDK_IS_X11_WINDOW(g) ? GDK_WINDOW_XID(g) : 0;
                         std::uint64_t pending = guard_take_restore(self);
                         if (!pending) return FALSE;
                         activate_window(pending);
                         probe_log(fmt::format("hud guard: gave the foreground back to 0x{:X}", pending));
                         return FALSE;
                     }),
                     nullptr);
    return {};
}

void guard_on_window_created(WebShell& shell, const std::string& label) {
    GtkWindow* w = shell.gtk_window(label);
    if (!w) return;
    (void)make_noactivate_topmost(shell, label);
    (void)install_activation_guard(shell, label);
    probe_log(fmt::format("hud guard: {} window-created children=[{}]", label, children_of(w)));
}

namespace {
void reapply_window_guard(WebShell& shell, const std::string& label, int offset) {
    GtkWindow* w = shell.gtk_window(label);
    if (!w) return;
    GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w));
    if (!g || !GDK_IS_X11_WINDOW(g)) return;
    auto style = make_noactivate_topmost(shell, label);
    std::string text = style ? describe_ex_style(*style) : style.error().message();
    (void)install_activation_guard(shell, label);
    probe_log(fmt::format("hud guard: {} +{}ms hwnd 0x{:X} {} children=[{}]", label, offset, GDK_WINDOW_XID(g), text,
                          children_of(w)));
}
}  // namespace

void spawn_child_window_guard(std::shared_ptr<WebShell> shell, std::string label) {
    auto started = spawn_detached([shell, label] {
        platform::set_current_thread_name("window guard");
        auto start = std::chrono::steady_clock::now();
        for (int offset : {150, 400, 900, 1800, 3500, 7000}) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(offset));
            post_main([shell, label, offset] { reapply_window_guard(*shell, label, offset); });
        }
    });
    if (!started) probe_log(fmt::format("hud guard: {}: {}", label, started.error().message()));
}

}  // namespace zorvik::shell::gtk
