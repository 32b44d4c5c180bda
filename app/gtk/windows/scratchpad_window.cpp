#include "gtk/windows/scratchpad_window.h"

#include <gtk/gtk.h>

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <thread>

#include "gtk/windows/overlay.h"
#include "shell/json_text.h"
#include "shell/probe_log.h"
#include "surface/surface.h"
#include "windows/scratchpad_size.h"
#include "gtk/windows/desktop_reads.h"
#include "zorvik/common/thread.h"

namespace zorvik::shell::gtk {

namespace {

constexpr const char* kLabel = "scratchpad";

ScratchpadSizeMemory& size_memory() {
    static ScratchpadSizeMemory m;
    return m;
}

struct Context {
    std::shared_ptr<App> app;
    std::shared_ptr<WebShell> shell;
    std::filesystem::path ui_prefs;
    std::filesystem::path size_file() const { return ui_prefs.parent_path() / "scratchpad.json"; }
};

void show_scratchpad_window(const Context& c, const char* word) {
    WebShell& shell = *c.shell;
    if (!shell.exists(kLabel)) return;
    if (auto m = primary_monitor_area()) {
        auto rect = shell.outer_rect(kLabel);
        const std::int32_t u = rect ? rect->w : scaled_round(520, m->scale);
        const std::int32_t v = rect ? rect->h : scaled_round(420, m->scale);
        (void)shell.move_to(kLabel, scratchpad_position(load_ui_prefs(c.ui_prefs).menubar_position, *m, u, v));
    }
    (void)shell.show(kLabel);
    (void)shell.unminimise(kLabel);
    (void)shell.focus(kLabel);
    if (auto h = shell.native_handle(kLabel)) {
        auto fg = foreground_window();
        probe_log(fmt::format("scratchpad reveal ({}): {} foreground=0x{:x} {}", word, visible_window_rect(*h),
                              fg.handle, fg.title));
    }
    c.app->pages().emit(page_event::scratchpad_shown, "null");
}

void note_resize(const Context& c, double width, double height) {
    auto ticket = size_memory().note(width, height);
    if (!ticket) return;
    const auto file = c.size_file();
    (void)spawn_detached([file, t = *ticket] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        auto size = size_memory().due(t);
        if (!size) return;
        if (auto s = save_scratchpad_size(file, size->width, size->height); !s)
            probe_log(fmt::format("scratchpad: could not remember the size ({})", s.error().message()));
    });
}

void report_failure(const Context& c, const std::string& text) {
    std::cerr << "scratchpad: " << text << "\n";
    probe_log(fmt::format("scratchpad show FAILED: {}", text));
    emit_text(c.app->pages(), page_event::core_log, fmt::format("scratchpad: could not open ({})", text));
}

}  // namespace

void open_scratchpad(const std::shared_ptr<App>& app, const std::shared_ptr<WebShell>& shell,
                     const std::filesystem::path& ui_prefs) {
    Context c{app, shell, ui_prefs};
    if (shell->exists(kLabel)) {
        if (auto s = shell->post_to_main([c] { show_scratchpad_window(c, "reused"); }); !s)
            report_failure(c, fmt::format("could not reach the main thread: {}", s.error().message()));
        return;
    }
    const auto size = load_scratchpad_size(c.size_file());
    WindowSpec spec = panel_spec(kLabel, "Zorvik Scratchpad", size.width, size.height);
    spec.minimizable = false;
    spec.maximizable = false;
    if (auto s = shell->create(spec); !s && !shell->exists(kLabel))
        return report_failure(c, fmt::format("could not create the scratchpad: {}", s.error().message()));
    auto step = [c] {
        if (GtkWindow* w = c.shell->gtk_window(kLabel)) {
            GdkGeometry min{};
            min.min_width = 360;
            min.min_height = 260;
            gtk_window_set_geometry_hints(w, nullptr, &min, GDK_HINT_MIN_SIZE);
            auto* keep = new Context(c);
            g_signal_connect_data(
                w, "configure-event", G_CALLBACK(+[](GtkWidget* widget, GdkEventConfigure* e, gpointer d) -> gboolean {
                    const int scale = gtk_widget_get_scale_factor(widget);
                    if (scale > 0) note_resize(*static_cast<Context*>(d), e->width, e->height);
                    return FALSE;
                }),
                keep, [](gpointer d, GClosure*) { delete static_cast<Context*>(d); }, GConnectFlags(0));
        }
        show_scratchpad_window(c, "created");
    };
    if (auto s = shell->post_to_main(step); !s)
        report_failure(c, fmt::format("could not reach the main thread: {}", s.error().message()));
}

}  // namespace zorvik::shell::gtk
