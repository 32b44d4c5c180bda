#include "gtk/windows/guard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#undef Status  // Xlib's macro would hide zorvik::Status

#include <fmt/format.h>

#include <chrono>
#include <thread>

#include "gtk/webview/main_thread.h"
#include "shell/activation_guard.h"
#include "shell/probe_log.h"
#include "gtk/windows/desktop_reads.h"
#include "zorvik/common/thread.h"
#include "zorvik/platform/thread_name.h"

namespace zorvik::shell::gtk {

namespace {
// The style in the diagnostic vocabulary, read from what the X server holds for the window:
// NOACTIVATE when its WM_HINTS refuse the input focus, TOOLWINDOW when it asks to be left out
// of the taskbar (_NET_WM_STATE_SKIP_TASKBAR), TRANSPARENT when its input shape is empty
// (clicks pass through), LAYERED when it has an alpha channel (a 32-bit visual).
std::uint32_t style_of(GtkWindow* w) {
    GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w));
    if (!g || !GDK_IS_X11_WINDOW(g)) return 0;
    Display* d = GDK_WINDOW_XDISPLAY(g);
    const Window xid = GDK_WINDOW_XID(g);
    std::uint32_t s = 0;
    gdk_x11_display_error_trap_push(gdk_window_get_display(g));
    if (XWMHints* h = XGetWMHints(d, xid)) {
        if ((h->flags & InputHint) && !h->input) s |= kNoActivate;
        XFree(h);
    }
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom skip = XInternAtom(d, "_NET_WM_STATE_SKIP_TASKBAR", False);
    if (XGetWindowProperty(d, xid, XInternAtom(d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format, &n,
                           &after, &data) == Success &&
        data) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < n; ++i)
            if (atoms[i] == skip) s |= kToolWindow;
        XFree(data);
    }
    int count = 0, ordering = 0;
    if (XRectangle* r = XShapeGetRectangles(d, xid, ShapeInput, &count, &ordering)) XFree(r);
    int shaped_event = 0, shaped_error = 0;
    if (XShapeQueryExtension(d, &shaped_event, &shaped_error) && count == 0) s |= kTransparent;
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, xid, &a) && a.depth == 32) s |= kLayered;
    gdk_x11_display_error_trap_pop_ignored(gdk_window_get_display(g));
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

namespace {
// The settings every overlay shares: no focus on map or ever, kept above, out of the taskbar
// and pager, and a window type the window manager will not focus (a utility window; the tip
// is a notification).
void apply_noactivate(GtkWindow* w) {
    gtk_window_set_accept_focus(w, FALSE);
    gtk_window_set_focus_on_map(w, FALSE);
    gtk_window_set_skip_taskbar_hint(w, TRUE);
    gtk_window_set_skip_pager_hint(w, TRUE);
    gtk_window_set_keep_above(w, TRUE);
    // GDK writes the hints and the state only when it maps the window; an overlay must refuse
    // the focus from its very first map, so they are written now, as GDK will write them.
    if (GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w)); g && GDK_IS_X11_WINDOW(g)) {
        Display* d = GDK_WINDOW_XDISPLAY(g);
        const Window xid = GDK_WINDOW_XID(g);
        XWMHints* h = XGetWMHints(d, xid);
        XWMHints fresh{};
        XWMHints* use = h ? h : &fresh;
        use->flags |= InputHint;
        use->input = False;
        XSetWMHints(d, xid, use);
        if (h) XFree(h);
        if (!gtk_widget_get_mapped(GTK_WIDGET(w))) {
            Atom state[] = {XInternAtom(d, "_NET_WM_STATE_SKIP_TASKBAR", False),
                            XInternAtom(d, "_NET_WM_STATE_SKIP_PAGER", False),
                            XInternAtom(d, "_NET_WM_STATE_ABOVE", False)};
            XChangeProperty(d, xid, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(state), 3);
        }
    }
    // The type is read by the window manager at map time; a mapped window keeps its own.
    if (!gtk_widget_get_mapped(GTK_WIDGET(w)))
        if (GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w)))
            gdk_window_set_type_hint(g, g_object_get_data(G_OBJECT(w), "zorvik-notification")
                                            ? GDK_WINDOW_TYPE_HINT_NOTIFICATION
                                            : GDK_WINDOW_TYPE_HINT_UTILITY);
    gdk_display_flush(gtk_widget_get_display(GTK_WIDGET(w)));
}

Result<std::uint32_t> checked_style(GtkWindow* w, bool clickthrough) {
    const std::uint32_t s = style_of(w);
    if (!(s & kNoActivate)) return fail(fmt::format("WS_EX_NOACTIVATE did not stick (ex-style 0x{:x})", s));
    if (!(s & kToolWindow)) return fail(fmt::format("WS_EX_TOOLWINDOW did not stick (ex-style 0x{:x})", s));
    if (clickthrough && !(s & kTransparent))
        return fail(fmt::format("WS_EX_TRANSPARENT did not stick (ex-style 0x{:x})", s));
    return s;
}
}  // namespace

Result<std::uint32_t> make_noactivate_topmost(WebShell& shell, const std::string& label) {
    GtkWindow* w = shell.gtk_window(label);
    if (!w) return fail(fmt::format("no HWND: no window labelled {}", label));
    apply_noactivate(w);
    return checked_style(w, false);
}

Result<std::uint32_t> make_clickthrough_topmost(WebShell& shell, const std::string& label) {
    GtkWindow* w = shell.gtk_window(label);
    if (!w) return fail(fmt::format("no HWND: no window labelled {}", label));
    g_object_set_data(G_OBJECT(w), "zorvik-notification", GINT_TO_POINTER(1));
    apply_noactivate(w);
    GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w));
    if (!g) return fail("no HWND: the window has no X11 window yet");
    // A window manager's frame around the window would take the clicks its empty input region
    // lets through (without a compositor nothing passes them on): a window it does not manage
    // has no frame. Settable only before the window is first shown.
    if (!gtk_widget_get_mapped(GTK_WIDGET(w))) gdk_window_set_override_redirect(g, TRUE);
    // An empty input region: the pointer's clicks go to whatever lies below.
    cairo_region_t* empty = cairo_region_create();
    gdk_window_input_shape_combine_region(g, empty, 0, 0);
    cairo_region_destroy(empty);
    gdk_display_flush(gdk_window_get_display(g));
    return checked_style(w, true);
}

std::string describe_ex_style(std::uint32_t style) {
    std::string set, absent;
    for (auto [bit, name] : {std::pair{kNoActivate, "NOACTIVATE"}, std::pair{kToolWindow, "TOOLWINDOW"},
                             std::pair{kTransparent, "TRANSPARENT"}, std::pair{kLayered, "LAYERED"}}) {
        std::string& into = (style & bit) ? set : absent;
        if (!into.empty()) into += ',';
        into += name;
    }
    return fmt::format("ex-style 0x{:x} set=[{}] absent=[{}]", style, set, absent);
}

std::string window_ex_style_text(WebShell& shell, const std::string& label) {
    return run_on_main([&shell, &label]() -> std::string {
        GtkWindow* w = shell.gtk_window(label);
        if (!w || !gtk_widget_get_window(GTK_WIDGET(w))) return "ex-style <no window>";
        return describe_ex_style(style_of(w));
    });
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
    g_signal_connect(
        w, "focus-in-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer) -> gboolean {
            GdkWindow* g = gtk_widget_get_window(widget);
            std::uint64_t self = g && GDK_IS_X11_WINDOW(g) ? GDK_WINDOW_XID(g) : 0;
            std::uint64_t pending = guard_take_restore(self);
            if (!pending) return FALSE;
            activate_window(pending);
            probe_log(fmt::format(
                "hud guard: activation was taken \u2014 foreground returned to 0x{:x} (SetForegroundWindow ok)",
                pending));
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
    probe_log(fmt::format("hud guard: {} +{}ms hwnd 0x{:x} {} children=[{}]", label, offset, GDK_WINDOW_XID(g), text,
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
