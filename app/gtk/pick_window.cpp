#include "pick_window.h"

#include <gtk/gtk.h>

#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <thread>

#include "guard.h"
#include "main_thread.h"
#include "overlay.h"
#include "pick/crop.h"
#include "shell/json_text.h"
#include "engine_link/core.h"
#include "pick/state.h"
#include "x11_util.h"
#include "zorvik/common/thread.h"
#include "zorvik/platform/env.h"
#include "zorvik/platform/thread_name.h"

namespace zorvik::shell::gtk {

namespace {
constexpr const char* kLabel = "pick";

// Where the window stands as the shell reports it: "x,y wxh scale s".
std::string placed_text(WebShell& shell) {
    return run_on_main([&shell]() -> std::string {
        GtkWindow* w = shell.gtk_window(kLabel);
        GdkWindow* g = w ? gtk_widget_get_window(GTK_WIDGET(w)) : nullptr;
        if (!g) return "<no window> <no window> scale NaN";
        GdkRectangle r;
        gdk_window_get_frame_extents(g, &r);
        const int s = gtk_widget_get_scale_factor(GTK_WIDGET(w));
        return fmt::format("{},{} {}x{} scale {}", r.x * s, r.y * s, r.width * s, r.height * s, s);
    });
}
}  // namespace

std::optional<Rect> virtual_screen_rect() {
    return run_on_main([]() -> std::optional<Rect> {
        GdkScreen* s = gdk_screen_get_default();
        if (!s) return std::nullopt;
        GdkWindow* root = gdk_screen_get_root_window(s);
        const int sc = gdk_window_get_scale_factor(root);
        return Rect{0, 0, gdk_window_get_width(root) * sc, gdk_window_get_height(root) * sc};
    });
}

Status GtkPick::open_pick_overlay(Rect rect) {
    if (!shell_->exists(kLabel)) {
        auto spec = overlay_spec(kLabel, "Zorvik Pick", std::max(rect.w, 1), std::max(rect.h, 1));
        auto made = create_overlay(*shell_, spec, "overlay", [shell = shell_](WebShell& s) {
            if (!s.exists(kLabel)) return;
            if (!s.native_handle(kLabel))
                return pick_probe_log("pick probe: no HWND: the overlay has no X11 window yet");
            auto style = make_clickthrough_topmost(s, kLabel);
            if (!style) return pick_probe_log(fmt::format("pick probe: {}", style.error().message()));
            pick_probe_log(fmt::format("pick probe: overlay created hwnd 0x{:x} {}", *s.native_handle(kLabel),
                                       describe_ex_style(*style)));
            for (auto [flag, name] : {std::pair{kTransparent, "WS_EX_TRANSPARENT"},
                                      std::pair{kLayered, "WS_EX_LAYERED"}, std::pair{kNoActivate, "WS_EX_NOACTIVATE"}})
                pick_probe_log(fmt::format("pick probe: {} {}", (*style & flag) ? "PASS" : "FAIL", name));
            spawn_child_window_guard(shell, kLabel);
        });
        if (!made) return made;
        shell_->listen(page_event::pick_rendered,
                       [](const std::string& payload) { pick_probe_log(fmt::format("pick probe: page {}", payload)); });
    }
    (void)shell_->move_to(kLabel, Point{rect.x, rect.y});
    (void)shell_->resize_to(kLabel, std::max(rect.w, 1), std::max(rect.h, 1));
    if (pick_probe_enabled())
        pick_probe_log(fmt::format("pick probe: placed asked {},{} {}x{} {}", rect.x, rect.y, rect.w, rect.h,
                                   placed_text(*shell_)));
    return {};
}

void GtkPick::show(const char* reason) {
    show_noactivate(*shell_, kLabel);
    if (pick_probe_enabled())
        if (auto h = shell_->native_handle(kLabel))
            pick_probe_log(fmt::format("pick probe: shown ({}) hwnd 0x{:x} {} {}", reason, *h, visible_window_rect(*h),
                                       window_ex_style_text(*shell_, kLabel)));
}

void GtkPick::show_pick_overlay() { show("start"); }

void GtkPick::end_pick() {
    auto app = app_.lock();
    if (app)
        if (auto st = app->states().get<PickState>())
            if (auto l = st->value.lock()) {
                (*l)->hover.reset();
                (*l)->active = false;
            }
    shell_->emit(page_event::pick_hover, "null");
    if (!shell_->exists(kLabel)) return;
    (void)shell_->hide(kLabel);
    if (auto h = shell_->native_handle(kLabel))
        pick_probe_log(fmt::format("pick probe: hidden hwnd 0x{:x} {}", *h, visible_window_rect(*h)));
}

void GtkPick::set_pick_hover(Hover hover) {
    auto app = app_.lock();
    if (!app) return;
    const Rect screen = virtual_screen_rect().value_or(Rect{});
    hover.x -= screen.x;
    hover.y -= screen.y;
    auto report = [&](const std::string& e) {
        std::fprintf(stderr, "pick: %s\n", e.c_str());
        emit_text(app->pages(), page_event::core_log, "pick: " + e);
    };
    {
        auto st = app->states().get<PickState>();
        if (!st) return report("pick state poisoned");
        auto l = st->value.lock();
        if (!l) return report("pick state poisoned");
        (*l)->active = true;
        (*l)->hover = std::move(hover);
    }
    if (auto r = open_pick_overlay(screen); !r) return report(r.error().message());
    show("hover");
    shell_->emit(page_event::pick_hover, "null");
}

void GtkPick::on_pick_done(Picked picked) {
    end_pick();
    spawn_named("pick done", [this, picked = std::move(picked)] {
        auto app = app_.lock();
        if (!app) return;
        // The overlay has gone from the screen before the element is read off it.
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        auto saved = save_picked_element(*grab_, picked, core_assets_dir(app->core()));
        if (!saved) {
            std::fprintf(stderr, "pick: %s\n", saved.error().message().c_str());
            emit_text(app->pages(), page_event::core_log,
                      fmt::format("pick: no screenshot ({})", saved.error().message()));
            return;
        }
        const std::string line = fmt::format(R"({{"path":{},"type":"free_element"}})", json_quoted(*saved));
        if (auto s = send_to_core(app->core(), line); !s)
            emit_text(app->pages(), page_event::core_log,
                      fmt::format("pick: could not register it ({})", s.error().message()));
    });
}

void GtkPick::spawn_pick_probe() {
    if (platform::env_text("ZORVIK_PICK_PROBE") != "dry") return;
    spawn_named("pick dry run", [this] {
        using namespace std::chrono_literals;
        std::this_thread::sleep_for(3s);
        pick_probe_log("pick probe: dry run \u2014 three synthetic hovers, then a hide");
        const Rect v = virtual_screen_rect().value_or(Rect{});
        const Rect boxes[] = {
            {v.x + 200, v.y + 200, 96, 28}, {v.x + 640, v.y + 380, 320, 160}, {v.x + 40, v.y, 220, 24}};
        for (int n = 0; n < 3; ++n) {
            const Rect& b = boxes[n];
            pick_probe_log(
                fmt::format("pick probe: dry hover {} at {},{} {}x{} (virtual-screen px)", n, b.x, b.y, b.w, b.h));
            set_pick_hover(Hover{b.x, b.y, b.w, b.h, fmt::format("Synthetic element {}", n), "button"});
            std::this_thread::sleep_for(900ms);
        }
        std::uint64_t hold = 0;
        if (auto h = platform::env_text("ZORVIK_PICK_HOLD")) {
            std::string_view t = *h;
            if (t.starts_with('+')) t.remove_prefix(1);
            std::uint64_t n = 0;
            auto [p, err] = std::from_chars(t.data(), t.data() + t.size(), n);
            if (!t.empty() && err == std::errc{} && p == t.data() + t.size()) hold = n;
        }
        if (hold > 0) {
            pick_probe_log(fmt::format("pick probe: holding the overlay for {}s", hold));
            std::this_thread::sleep_for(std::chrono::seconds(hold));
        }
        end_pick();
        pick_probe_log("pick probe: dry run done");
    });
}

}  // namespace zorvik::shell::gtk
