#include "gtk/windows/overlay.h"

#include <gtk/gtk.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>
#undef Status  // Xlib's macro would hide zorvik::Status

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "gtk/webview/main_thread.h"
#include "shell/probe_log.h"
#include "zorvik/common/thread.h"
#include "zorvik/platform/thread_name.h"

namespace zorvik::shell::gtk {

WindowSpec panel_spec(std::string label, std::string title, double width, double height) {
    WindowSpec s;
    s.page = "index.html#" + label;
    s.label = std::move(label);
    s.title = std::move(title);
    s.width = width;
    s.height = height;
    s.visible = false;
    s.decorations = false;
    s.shadow = false;
    s.always_on_top = true;
    s.skip_taskbar = true;
    return s;
}

WindowSpec overlay_spec(std::string label, std::string title, double width, double height) {
    WindowSpec s = panel_spec(std::move(label), std::move(title), width, height);
    s.resizable = false;
    s.minimizable = false;
    s.maximizable = false;
    s.transparent = true;
    s.focused = false;
    return s;
}

Status create_overlay(WebShell& shell, const WindowSpec& spec, std::string_view what,
                      std::function<void(WebShell&)> style) {
    if (shell.exists(spec.label)) return {};
    if (auto s = shell.create(spec); !s && !shell.exists(spec.label))
        return fail(fmt::format("could not create the {}: {}", what, s.error().message()));
    if (auto s = shell.post_to_main([&shell, style = std::move(style)] { style(shell); }); !s)
        return fail(fmt::format("could not reach the main thread: {}", s.error().message()));
    return {};
}

void show_noactivate(WebShell& shell, const std::string& label) {
    if (!shell.exists(label)) return;
    if (!shell.native_handle(label))
        probe_log(
            fmt::format("{}: no window handle to reveal through \u2014 shown through the webview shell instead: "
                        "no HWND: the window has no X11 window yet",
                        label));
    (void)shell.show(label);
}

void place_overlay(WebShell& shell, const std::string& label, Rect r) {
    if (!shell.exists(label)) return;
    (void)shell.set_bounds(label, r);
}

namespace {
MonitorArea area_of(GdkMonitor* m) {
    GdkRectangle g, w;
    gdk_monitor_get_geometry(m, &g);
    gdk_monitor_get_workarea(m, &w);
    const int s = gdk_monitor_get_scale_factor(m);
    return MonitorArea{Rect{g.x * s, g.y * s, g.width * s, g.height * s},
                       Rect{w.x * s, w.y * s, w.width * s, w.height * s}, static_cast<double>(s)};
}

Rect intersect(Rect a, Rect b) {
    const int l = std::max(a.x, b.x), t = std::max(a.y, b.y);
    const int r = std::min(a.x + a.w, b.x + b.w), btm = std::min(a.y + a.h, b.y + b.h);
    return r > l && btm > t ? Rect{l, t, r - l, btm - t} : a;
}

// The window manager's work area of the current desktop (_NET_WORKAREA), in physical pixels.
std::optional<Rect> net_workarea(Display* d, Window root) {
    auto cardinals = [&](const char* name) {
        std::vector<long> out;
        Atom type = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, root, XInternAtom(d, name, False), 0, 256, False, XA_CARDINAL, &type, &format, &n,
                               &after, &data) == Success &&
            data && format == 32)
            out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + n);
        if (data) XFree(data);
        return out;
    };
    const auto area = cardinals("_NET_WORKAREA");
    const auto current = cardinals("_NET_CURRENT_DESKTOP");
    std::size_t at = current.empty() ? 0 : static_cast<std::size_t>(current[0]) * 4;
    if (at + 4 > area.size()) at = 0;
    if (area.size() < 4) return std::nullopt;
    return Rect{static_cast<int>(area[at]), static_cast<int>(area[at + 1]), static_cast<int>(area[at + 2]),
                static_cast<int>(area[at + 3])};
}

// The monitors of the RandR list, virtual ones included (a monitor declared without an output
// is a monitor to the user; GDK lists only those holding an output). Without RandR 1.5, GDK's.
std::vector<ListedMonitor> list_monitors() {
    std::vector<ListedMonitor> out;
    GdkDisplay* gd = gdk_display_get_default();
    if (!gd) return out;
    const int scale = gdk_window_get_scale_factor(gdk_get_default_root_window());
    if (GDK_IS_X11_DISPLAY(gd)) {
        Display* d = GDK_DISPLAY_XDISPLAY(gd);
        const Window root = DefaultRootWindow(d);
        int event_base = 0, error_base = 0, major = 0, minor = 0;
        if (XRRQueryExtension(d, &event_base, &error_base) && XRRQueryVersion(d, &major, &minor) &&
            (major > 1 || (major == 1 && minor >= 5))) {
            gdk_x11_display_error_trap_push(gd);
            const auto work = net_workarea(d, root);
            int n = 0;
            if (XRRMonitorInfo* m = XRRGetMonitors(d, root, True, &n)) {
                for (int i = 0; i < n; ++i) {
                    const Rect bounds{m[i].x, m[i].y, m[i].width, m[i].height};
                    out.push_back(
                        {MonitorArea{bounds, work ? intersect(bounds, *work) : bounds, static_cast<double>(scale)},
                         m[i].primary != 0});
                }
                XRRFreeMonitors(m);
            }
            gdk_x11_display_error_trap_pop_ignored(gd);
        }
    }
    if (!out.empty()) return out;
    for (int i = 0; i < gdk_display_get_n_monitors(gd); ++i) {
        GdkMonitor* m = gdk_display_get_monitor(gd, i);
        out.push_back({area_of(m), gdk_monitor_is_primary(m) != FALSE});
    }
    return out;
}
}  // namespace

std::vector<ListedMonitor> desktop_monitors() {
    return run_on_main([] { return list_monitors(); });
}

std::optional<MonitorArea> primary_monitor_area() {
    return run_on_main([]() -> std::optional<MonitorArea> {
        const auto all = list_monitors();
        for (const auto& m : all)
            if (m.primary) return m.area;
        if (all.empty()) return std::nullopt;
        return all.front().area;
    });
}

std::optional<MonitorArea> monitor_at(Point p) {
    auto at = run_on_main([p]() -> std::optional<MonitorArea> {
        for (const auto& m : list_monitors())
            if (m.area.bounds.contains(p)) return m.area;
        return std::nullopt;
    });
    return at ? at : primary_monitor_area();
}

void spawn_named(const char* name, std::function<void()> body) {
    auto started = spawn_detached([name, body = std::move(body)] {
        platform::set_current_thread_name(name);
        body();
    });
    if (!started) probe_log(fmt::format("{}: {}", name, started.error().message()));
}

Point pointer_or_origin(WebShell& shell) { return shell.pointer_position().value_or(Point{0, 0}); }

}  // namespace zorvik::shell::gtk
