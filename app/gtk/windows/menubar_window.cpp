#include "gtk/windows/menubar_window.h"

#include <fmt/format.h>

#include <chrono>
#include <thread>

#include "gtk/webview/main_thread.h"
#include "gtk/windows/overlay.h"
#include "shell/probe_log.h"
#include "windows/states.h"
#include "surface/surface.h"
#include "gtk/windows/desktop_reads.h"

namespace zorvik::shell::gtk {

namespace {

constexpr const char* kLabel = "menubar";

// The checks every docking step starts with: the window and its X11 window exist.
bool dockable(WebShell& shell) {
    if (!shell.exists(kLabel)) {
        probe_log("menubar: the window is gone \u2014 nothing to place");
        return false;
    }
    if (!shell.native_handle(kLabel)) {
        probe_log("menubar: no window handle (no HWND: the window has no X11 window yet) \u2014 the bar cannot move");
        return false;
    }
    return true;
}

void place_menubar(WebShell& shell, const MenubarShape& shape, DockSide side) {
    auto m = primary_monitor_area();
    if (!m) {
        probe_log("menubar: no primary monitor \u2014 leaving the bar where it is");
        return;
    }
    place_overlay(shell, kLabel, menubar_rect(shape, side, *m));
}

// Under the state's lock.
void apply_position_locked(WebShell& shell, MenubarLayout& layout, const std::filesystem::path& ui_prefs) {
    layout.shape = MenubarPill{};
    const auto where = load_ui_prefs(ui_prefs).menubar_position;
    if (where == "hidden") {
        (void)shell.hide(kLabel);
        return;
    }
    layout.side = where == "left" ? DockSide::Left : DockSide::Right;
    place_menubar(shell, layout.shape, layout.side);
    show_noactivate(shell, kLabel);
    (void)shell.emit(page_event::menubar_reset, fmt::format("\"{}\"", dock_side_name(layout.side)));
}

void settle(WebShell& shell, const std::filesystem::path& ui_prefs, int mark) {
    if (!dockable(shell)) return;
    auto& bar = menubar_state();
    std::lock_guard l(bar.mu);
    if (std::holds_alternative<MenubarPill>(bar.layout.shape))
        apply_position_locked(shell, bar.layout, ui_prefs);
    else
        place_menubar(shell, bar.layout.shape, bar.layout.side);
    const auto xid = shell.native_handle(kLabel);
    probe_log(fmt::format("menubar +{}ms ({}): {}", mark, menubar_shape_debug(bar.layout.shape),
                          xid ? visible_window_rect(*xid) : std::string("visible=false rect=<no window>")));
}

// Tells the page, once per change, whether the pointer is over the bar and over which disc.
void watch_pointer(const std::shared_ptr<WebShell>& shell) {
    using namespace std::chrono_literals;
    std::this_thread::sleep_for(100ms);
    if (!shell->exists(kLabel)) return probe_log("menubar: no window to watch the pointer against");
    if (!shell->native_handle(kLabel))
        return probe_log(
            "menubar: no handle (no HWND: the window has no X11 window yet) \u2014 hover will need a click");
    MenubarHover last;
    for (;; std::this_thread::sleep_for(100ms)) {
        MenubarLayout layout;
        {
            auto& bar = menubar_state();
            std::lock_guard l(bar.mu);
            layout = bar.layout;
        }
        auto [fractions, visible] = run_on_main([&shell] {
            auto rect = shell->outer_rect(kLabel);
            auto pointer = shell->pointer_position();
            std::optional<std::pair<double, double>> f;
            if (rect && pointer) f = pointer_fraction_in_window(*pointer, *rect);
            return std::pair{f, shell->visible(kLabel)};
        });
        MenubarHover now = menubar_hover(layout.shape, layout.side, fractions, visible);
        if (now.over == last.over && now.disc == last.disc) continue;
        last = now;
        (void)shell->emit(page_event::menubar_hover, to_json(now));
    }
}

}  // namespace

void apply_menubar_position(WebShell& shell, const std::filesystem::path& ui_prefs) {
    if (!dockable(shell)) return;
    auto& bar = menubar_state();
    std::lock_guard l(bar.mu);
    apply_position_locked(shell, bar.layout, ui_prefs);
}

void resize_menubar(WebShell& shell, const MenubarShape& shape, std::uint64_t seq) {
    if (!dockable(shell)) return;
    auto& bar = menubar_state();
    std::lock_guard l(bar.mu);
    if (take_shape_request(bar.layout, shape, seq)) place_menubar(shell, bar.layout.shape, bar.layout.side);
}

void spawn_menubar_placement(std::shared_ptr<WebShell> shell, std::filesystem::path ui_prefs) {
    apply_menubar_position(*shell, ui_prefs);
    spawn_named("menubar hover", [shell] { watch_pointer(shell); });
    spawn_named("menubar settle", [shell, ui_prefs] {
        for (int mark : {150, 400, 800}) {
            std::this_thread::sleep_for(std::chrono::milliseconds(mark));
            run_on_main([&] { settle(*shell, ui_prefs, mark); });
        }
    });
}

}  // namespace zorvik::shell::gtk
