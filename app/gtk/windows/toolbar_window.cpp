#include "gtk/windows/toolbar_window.h"

#include <fmt/format.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "gtk/windows/guard.h"
#include "gtk/windows/overlay.h"
#include "shell/desktop_actions.h"
#include "shell/json_text.h"
#include "shell/probe_log.h"
#include "gtk/windows/desktop_reads.h"
#include "zorvik/common/thread.h"
#include "zorvik/platform/thread_name.h"

namespace zorvik::shell::gtk {

namespace {

constexpr const char* kLabel = "toolbar";

void place_toolbar(WebShell& shell, Point pointer) {
    if (!shell.exists(kLabel)) return;
    auto m = monitor_at(pointer);
    if (!m) {
        (void)shell.move_to(kLabel, pointer);
        return;
    }
    place_overlay(shell, kLabel, toolbar_rect(pointer, *m));
}

void style_toolbar(WebShell& shell) {
    if (!shell.exists(kLabel)) return;
    if (!shell.native_handle(kLabel))
        return probe_log("toolbar: no window handle: no HWND: the window has no X11 window yet");
    if (auto s = make_noactivate_topmost(shell, kLabel); !s)
        probe_log(fmt::format("toolbar: non-activation failed: {}", s.error().message()));
    if (auto s = install_activation_guard(shell, kLabel); !s)
        probe_log(fmt::format("toolbar: clickability failed: {}", s.error().message()));
}

// After a creation the window manager may map the window late: place and show it three times,
// stopping once a newer open or close raised the generation.
void settle(std::shared_ptr<App> app, std::shared_ptr<WebShell> shell, std::uint64_t generation, Point pointer) {
    platform::set_current_thread_name("toolbar settle");
    for (int ms : {120, 350, 800}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        if (toolbar_generation().load() != generation) return probe_log("toolbar reassert: superseded, stopping");
        if (!shell->exists(kLabel)) continue;
        place_toolbar(*shell, pointer);
        show_noactivate(*shell, kLabel);
        if (auto h = shell->native_handle(kLabel))
            probe_log(fmt::format("toolbar reassert +{}ms: {}", ms, visible_window_rect(*h)));
    }
    if (toolbar_generation().load() == generation) app->pages().emit(page_event::toolbar_shown, "null");
}

}  // namespace

Status create_toolbar_window(const std::shared_ptr<WebShell>& shell) {
    auto spec = overlay_spec(kLabel, "Zorvik Toolbar", 340, 170);
    return create_overlay(*shell, spec, "toolbar", [keep = shell](WebShell& s) {
        style_toolbar(s);
        spawn_child_window_guard(keep, kLabel);
    });
}

void open_toolbar_window(const std::shared_ptr<App>& app, const std::shared_ptr<WebShell>& shell) {
    const auto generation = toolbar_generation().fetch_add(1) + 1;
    const Point pointer = pointer_or_origin(*shell);
    if (shell->exists(kLabel)) {
        place_toolbar(*shell, pointer);
        show_noactivate(*shell, kLabel);
        app->pages().emit(page_event::toolbar_shown, "null");
        return;
    }
    if (auto s = create_toolbar_window(shell); !s) {
        const auto& text = s.error().message();
        std::cerr << "toolbar: " << text << "\n";
        probe_log(fmt::format("toolbar show FAILED: {}", text));
        emit_text(app->pages(), page_event::core_log, fmt::format("toolbar: {}", text));
        return;
    }
    if (auto s = spawn_detached([app, shell, generation, pointer] { settle(app, shell, generation, pointer); }); !s)
        probe_log(fmt::format("toolbar: {}", s.error().message()));
}

}  // namespace zorvik::shell::gtk
