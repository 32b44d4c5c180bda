#include "gtk/pick/pick_window.h"

#include <gtk/gtk.h>

#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "gtk/windows/guard.h"
#include "gtk/webview/main_thread.h"
#include "gtk/windows/overlay.h"
#include "pick/crop.h"
#include "shell/json_text.h"
#include "engine_link/core.h"
#include "pick/state.h"
#include "gtk/webview/shape.h"
#include "gtk/windows/desktop_reads.h"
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
// The screen as it stands, as one opaque picture of `screen` (physical pixels); the parts no
// monitor shows stay black.
cairo_surface_t* frozen_frame(platform::ScreenGrab& grab, Rect screen) {
    auto monitors = grab.monitors();
    if (!monitors) {
        pick_probe_log(fmt::format("pick probe: no backdrop: {}", monitors.error().message()));
        return nullptr;
    }
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, screen.w, screen.h);
    if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(out);
        return nullptr;
    }
    auto* data = cairo_image_surface_get_data(out);
    const int stride = cairo_image_surface_get_stride(out);
    for (const auto& m : *monitors) {
        auto image = grab.capture(m);
        if (!image) {
            pick_probe_log(fmt::format("pick probe: backdrop: {}", image.error().message()));
            continue;
        }
        for (int y = 0; y < image->height; ++y) {
            const int sy = m.y - screen.y + y;
            if (sy < 0 || sy >= screen.h) continue;
            for (int x = 0; x < image->width; ++x) {
                const int sx = m.x - screen.x + x;
                if (sx < 0 || sx >= screen.w) continue;
                const std::uint8_t* p = &image->rgba[(static_cast<std::size_t>(y) * image->width + x) * 4];
                const std::uint32_t pixel =
                    0xff000000u | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
                std::memcpy(data + static_cast<std::ptrdiff_t>(sy) * stride + static_cast<std::ptrdiff_t>(sx) * 4,
                            &pixel, 4);
            }
        }
    }
    cairo_surface_mark_dirty(out);
    return out;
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
    // Without a compositor the overlay's see-through page would black out the screen: a pick
    // that starts paints the screen as it was under its page instead. The overlay takes no
    // input, so every click still reaches the engine's grab.
    if (shell_->exists(kLabel) && !shell_->visible(kLabel) &&
        !run_on_main([] { return compositor_running(gdk_screen_get_default()); }))
        if (auto screen = virtual_screen_rect())
            if (cairo_surface_t* frame = frozen_frame(*grab_, *screen))
                run_on_main([this, frame] {
                    if (GtkWindow* w = shell_->gtk_window(kLabel))
                        set_backdrop(GTK_WIDGET(w), frame);
                    else
                        cairo_surface_destroy(frame);
                });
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
    // After the hide: the picture goes once the window is off the screen.
    (void)shell_->post_to_main([shell = shell_] {
        if (GtkWindow* w = shell->gtk_window(kLabel)) set_backdrop(GTK_WIDGET(w), nullptr);
    });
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
        auto saved = save_picked_element(*grab_, picked, core_assets_dir(app->engine_link()));
        if (!saved) {
            std::fprintf(stderr, "pick: %s\n", saved.error().message().c_str());
            emit_text(app->pages(), page_event::core_log,
                      fmt::format("pick: no screenshot ({})", saved.error().message()));
            return;
        }
        const std::string line = fmt::format(R"({{"path":{},"type":"free_element"}})", json_quoted(*saved));
        if (auto s = send_to_core(app->engine_link(), line); !s)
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
