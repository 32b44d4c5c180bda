#include "overlay.h"

#include <gtk/gtk.h>

#include <fmt/format.h>

#include <algorithm>

#include "main_thread.h"
#include "x11_util.h"
#include "shell/probe_log.h"
#include "zorvik/common/thread.h"
#include "zorvik/platform/thread_name.h"

namespace zorvik::shell::gtk {

WindowSpec overlay_spec(std::string label, std::string title, double width, double height) {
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
    (void)shell.resize_to(label, r.w, r.h);
    (void)shell.move_to(label, Point{r.x, r.y});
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
}  // namespace

std::optional<MonitorArea> primary_monitor_area() {
    return run_on_main([]() -> std::optional<MonitorArea> {
        GdkDisplay* d = gdk_display_get_default();
        if (!d) return std::nullopt;
        GdkMonitor* m = gdk_display_get_primary_monitor(d);
        if (!m && gdk_display_get_n_monitors(d) > 0) m = gdk_display_get_monitor(d, 0);
        if (!m) return std::nullopt;
        return area_of(m);
    });
}

namespace {
// Bounds ∩ the desktop's work area; the bounds themselves when they do not meet.
Rect work_within(Rect b, std::optional<Rect> w) {
    if (!w) return b;
    const std::int32_t x0 = std::max(b.x, w->x), y0 = std::max(b.y, w->y);
    const std::int32_t x1 = std::min(b.x + b.w, w->x + w->w), y1 = std::min(b.y + b.h, w->y + w->h);
    return x1 > x0 && y1 > y0 ? Rect{x0, y0, x1 - x0, y1 - y0} : b;
}
}  // namespace

std::optional<MonitorArea> monitor_at(Point p) {
    // RandR first: it also knows the monitors without an output of their own, which GTK leaves out.
    if (auto ms = randr_monitors(); ms.size() > 1) {
        const double scale = primary_monitor_area().value_or(MonitorArea{}).scale;
        const auto work = desktop_work_area();
        for (const auto& m : ms)
            if (m.bounds.contains(p)) return MonitorArea{m.bounds, work_within(m.bounds, work), scale};
        for (const auto& m : ms)
            if (m.primary) return MonitorArea{m.bounds, work_within(m.bounds, work), scale};
    }
    auto at = run_on_main([p]() -> std::optional<MonitorArea> {
        GdkDisplay* d = gdk_display_get_default();
        if (!d) return std::nullopt;
        for (int i = 0; i < gdk_display_get_n_monitors(d); ++i) {
            auto a = area_of(gdk_display_get_monitor(d, i));
            if (a.bounds.contains(p)) return a;
        }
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
