#include "gtk/windows/recpill_window.h"

#include <gtk/gtk.h>

#include <fmt/format.h>

#include <chrono>
#include <thread>

#include "gtk/windows/guard.h"
#include "gtk/webview/main_thread.h"
#include "gtk/windows/overlay.h"
#include "shell/probe_log.h"
#include "windows/states.h"
#include "gtk/windows/desktop_reads.h"
#include "zorvik/common/thread.h"
#include "zorvik/platform/thread_name.h"

namespace zorvik::shell::gtk {

namespace {
constexpr const char* kLabel = "recpill";

Status create_recpill_window(const std::shared_ptr<WebShell>& shell) {
    return create_overlay(
        *shell, overlay_spec(kLabel, "Zorvik Recording", 304, 76), "recording pill", [shell](WebShell& s) {
            if (!s.exists(kLabel)) return;
            if (!s.native_handle(kLabel))
                return probe_log("recpill: no window handle: no HWND: the window has no X11 window yet");
            if (auto r = make_noactivate_topmost(s, kLabel); !r)
                probe_log(fmt::format("recpill: styling failed: {}", r.error().message()));
            if (auto r = install_activation_guard(s, kLabel); !r)
                probe_log(fmt::format("recpill: subclass failed: {}", r.error().message()));
            spawn_child_window_guard(shell, kLabel);
        });
}

// The monitors as every overlay finds them: the RandR list, monitors without an output of
// their own included.
std::vector<PillMonitor> pill_monitors() {
    std::vector<PillMonitor> out;
    for (const auto& m : desktop_monitors()) out.push_back(PillMonitor{m.area.work, m.area.scale, m.primary});
    return out;
}

void emit_state(App& app, WebShell& shell) { shell.emit(page_event::recpill_state, to_json(recpill_snapshot(app))); }

// Puts the pill at `r`, noted first so that the move it causes is not taken for the user's.
void place(RecPillState& st, WebShell& shell, Rect r) {
    if (auto l = st.spot.lock()) (*l)->placed(r);
    place_overlay(shell, kLabel, r);
}

// Moves the pill with the pointer while the primary button is held (the page saw it go down
// on the pill). The window never takes the focus, so the window manager cannot drag it.
void drag_loop(std::shared_ptr<RecPillState> st, std::shared_ptr<WebShell> shell, std::optional<Point> grab) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kStill = std::chrono::seconds(60);
    PointerReader pointer;
    auto p = pointer.read();
    if (!p) return;
    if (!grab) {
        auto r = shell->outer_rect(kLabel);
        if (!r) return;
        grab = Point{p->x - r->x, p->y - r->y};
    }
    auto last_move = Clock::now();
    Point last{p->x, p->y};
    probe_log(p->primary_down ? "recpill drag: following the pointer" : "recpill drag: the button was already up");
    while (p->primary_down) {
        if (!shell->exists(kLabel)) return probe_log("recpill drag: stopped, the window is gone");
        if (!shell->visible(kLabel)) return probe_log("recpill drag: stopped, the bar is no longer visible");
        if (Clock::now() - last_move > kStill)
            return probe_log(
                fmt::format("recpill drag: stopped, the button has been down and still for {}s", kStill.count()));
        if (auto now = pointer.read()) {
            p = now;
            if (Point{p->x, p->y} != last) {
                last = Point{p->x, p->y};
                last_move = Clock::now();
                const Point to{p->x - grab->x, p->y - grab->y};
                (void)shell->move_to(kLabel, to);
                if (auto l = st->spot.lock()) (*l)->moved(to);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(8));
        if (auto now = pointer.read()) p->primary_down = now->primary_down;
    }
}

// Tells a shy pill whether the pointer is near it, so that the page can undim it.
void spawn_near_watcher(std::shared_ptr<RecPillState> st, std::shared_ptr<WebShell> shell, std::uint64_t g, Rect pill) {
    const std::int32_t margin = scaled_round(140, std::max(static_cast<double>(pill.w) / 148.0, 0.5));
    spawn_named("recpill near", [st, shell, g, pill, margin] {
        std::optional<bool> said;
        while (st->generation.load() == g) {
            const Rect r = shell->outer_rect(kLabel).value_or(pill);
            const Point p = pointer_or_origin(*shell);
            const bool near =
                r.x - margin <= p.x && p.x < r.x + r.w + margin && r.y - margin <= p.y && p.y < r.y + r.h + margin;
            if (said != near) shell->emit(page_event::recpill_near, near ? "true" : "false");
            said = near;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
    });
}
}  // namespace

void prepare_recpill_window(const std::shared_ptr<WebShell>& shell) {
    if (auto s = create_recpill_window(shell); !s)
        probe_log(fmt::format("recpill prepare FAILED: {}", s.error().message()));
}

void show_recpill(const std::shared_ptr<App>& app, const std::shared_ptr<WebShell>& shell, bool visible,
                  std::optional<Rect> region, std::optional<RecordingTimes> times) {
    auto st = app->states().get<RecPillState>();
    if (!st) return;
    const std::uint64_t g = st->generation.fetch_add(1) + 1;
    if (!visible) {
        if (auto l = st->clock.lock()) (*l)->stop();
        emit_state(*app, *shell);
        hide_window(*shell, kLabel);
        return;
    }
    const auto monitors = pill_monitors();
    std::optional<Point> saved;
    if (auto l = st->spot.lock()) saved = (*l)->saved();
    const PillPlacement at = with_saved_position(recpill_placement(monitors, region), monitors, saved, region);
    if (auto l = st->clock.lock()) (*l)->start(times.value_or(RecordingTimes{PillClock::Clock::now()}), at.shy());
    const bool existed = shell->exists(kLabel);
    if (!existed)
        if (auto s = create_recpill_window(shell); !s) {
            std::fprintf(stderr, "recpill: %s\n", s.error().message().c_str());
            return probe_log(fmt::format("recpill show FAILED: {}", s.error().message()));
        }
    // A window just made is mapped late by the window manager: place and show it again, unless
    // the user has taken the pill somewhere else meanwhile.
    spawn_named("recpill settle", [app, shell, st, g, at, existed, saved] {
        const auto user_moved = [&] {
            if (st->dragging.load()) return true;
            auto l = st->spot.lock();
            return l && (*l)->saved() != saved;
        };
        for (int ms : {0, 120, 350, 800}) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            if (st->generation.load() != g || !shell->exists(kLabel)) return;
            if (at.mode != PillPlacement::Mode::None && !user_moved()) place(*st, *shell, at.rect);
            show_noactivate(*shell, kLabel);
            emit_state(*app, *shell);
            if (existed) break;
        }
        if (at.mode == PillPlacement::Mode::Corner) spawn_near_watcher(st, shell, g, at.rect);
    });
}

void emit_recpill_state(App& app, WebShell& shell, const RecordingTimes& times) {
    auto st = app.states().get<RecPillState>();
    if (!st) return;
    bool changed = false;
    if (auto l = st->clock.lock()) changed = (*l)->follow(times);
    if (changed) emit_state(app, shell);
}

Status drag_recpill(const std::shared_ptr<App>& app, const std::shared_ptr<WebShell>& shell,
                    std::optional<double> grab_x, std::optional<double> grab_y) {
    if (!shell->exists(kLabel)) return fail("there is no recording bar to move");
    if (!shell->native_handle(kLabel)) return fail("no HWND: the recording bar has no X11 window yet");
    auto st = app->states().get<RecPillState>();
    if (!st) return fail("there is no recording bar to move");
    double scale = 1.0;
    if (auto r = shell->outer_rect(kLabel))
        if (auto m = monitor_at(Point{r->x, r->y})) scale = m->scale;
    const auto grab = pill_grab_offset(grab_x, grab_y, scale);
    if (st->dragging.exchange(true)) return {};
    auto started = spawn_detached([st, shell, grab] {
        platform::set_current_thread_name("recpill drag");
        struct Done {
            RecPillState& st;
            ~Done() { st.dragging.store(false); }
        } done{*st};
        drag_loop(st, shell, grab);
    });
    if (!started) {
        st->dragging.store(false);
        return fail(started.error().message());
    }
    return {};
}

void follow_recorder_status(const std::shared_ptr<App>& app, const std::shared_ptr<WebShell>& shell,
                            RecorderStatus status, std::optional<Rect> region, std::optional<RecordingTimes> times) {
    const bool shown = recpill_snapshot(*app).active;
    if (status == RecorderStatus::Idle || !times) return show_recpill(app, shell, false, std::nullopt);
    if (status == RecorderStatus::Recording && !shown) return show_recpill(app, shell, true, region, times);
    emit_recpill_state(*app, *shell, *times);
}

}  // namespace zorvik::shell::gtk
