#include "gtk/windows/tip_window.h"

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

#include "gtk/windows/guard.h"
#include "gtk/windows/overlay.h"
#include "shell/json_text.h"
#include "shell/probe_log.h"
#include "windows/states.h"
#include "zorvik/common/thread.h"
#include "zorvik/platform/thread_name.h"

namespace zorvik::shell::gtk {

namespace {

constexpr const char* kLabel = "tip";

std::atomic<std::uint64_t>& tip_generation() {
    static std::atomic<std::uint64_t> g{0};
    return g;
}

void place_tip_at_cursor(WebShell& shell) {
    if (!shell.exists(kLabel)) return;
    const Point p = pointer_or_origin(shell);
    auto m = monitor_at(p);
    if (!m) {
        (void)shell.move_to(kLabel, p);
        return;
    }
    place_overlay(shell, kLabel, tip_rect(p, *m));
}

Status create_tip_window(const std::shared_ptr<WebShell>& shell) {
    return create_overlay(*shell, overlay_spec(kLabel, "Zorvik Tip", 280, 40), "tip", [](WebShell& s) {
        if (!s.exists(kLabel)) return;
        if (!s.native_handle(kLabel))
            return probe_log("tip: no window handle: no HWND: the window has no X11 window yet");
        if (auto r = make_clickthrough_topmost(s, kLabel); !r)
            probe_log(fmt::format("tip: click-through failed: {}", r.error().message()));
    });
}

void spawn_tip_follower(std::shared_ptr<WebShell> shell, std::uint64_t g) {
    spawn_named("tip follower", [shell, g] {
        while (tip_generation().load() == g) {
            std::this_thread::sleep_for(std::chrono::milliseconds(80));
            if (!shell->exists(kLabel)) return;
            place_tip_at_cursor(*shell);
        }
    });
}

}  // namespace

void prepare_tip_window(const std::shared_ptr<WebShell>& shell) {
    if (auto s = create_tip_window(shell); !s) {
        std::cerr << "tip: " << s.error().message() << "\n";
        probe_log(fmt::format("tip prepare FAILED: {}", s.error().message()));
    }
}

void show_tip(const std::shared_ptr<App>& app, const std::shared_ptr<WebShell>& shell, std::string text) {
    auto state = app->states().get<TipState>();
    if (text.empty()) {
        tip_generation().fetch_add(1);
        if (state)
            if (auto l = state->text.lock()) (*l)->clear();
        if (shell->exists(kLabel)) (void)shell->hide(kLabel);
        return;
    }
    if (state)
        if (auto l = state->text.lock()) **l = text;
    const auto g = tip_generation().fetch_add(1) + 1;
    if (shell->exists(kLabel)) {
        place_tip_at_cursor(*shell);
        show_noactivate(*shell, kLabel);
        spawn_tip_follower(shell, g);
    } else if (auto s = create_tip_window(shell); !s) {
        std::cerr << "tip: " << s.error().message() << "\n";
        probe_log(fmt::format("tip show FAILED: {}", s.error().message()));
    } else {
        // The window manager maps a new window late: place and show it three times first.
        spawn_named("tip settle", [shell, g] {
            for (int ms : {120, 350, 800}) {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                if (tip_generation().load() != g || !shell->exists(kLabel)) return;
                place_tip_at_cursor(*shell);
                show_noactivate(*shell, kLabel);
            }
            spawn_tip_follower(shell, g);
        });
    }
    emit_text(app->pages(), page_event::tip_message, text);
}

}  // namespace zorvik::shell::gtk
