#pragma once
// The overlay toolkit: what every small window that must not take the focus shares. A kind of
// overlay is one file beside this one (toolbar_window, tip_window, scratchpad_window, the HUD
// in facilities) built from these pieces:
//
//   create_overlay(shell, overlay_spec("tip", "Zorvik Tip", 280, 40), "tip", [](WebShell& s) {
//       (void)make_clickthrough_topmost(s, "tip");   // guard.h: styles and the activation guard
//   });
//   place_overlay(shell, "tip", tip_rect(pointer, monitor_at(pointer)));
//   show_noactivate(shell, "tip");
//
// Windows are created on first use and kept; every window shares one web process.
#include <functional>
#include <optional>
#include <vector>
#include <string>

#include "gtk/webview/webviews.h"
#include "windows/placement.h"
#include "zorvik/common/result.h"

namespace zorvik::shell::gtk {

// Builder settings of an overlay: fixed size, hidden, transparent, undecorated, above, not
// focused, out of the taskbar, no shadow. Sizes are logical pixels.
// A hidden, undecorated, topmost window off the taskbar showing the page "#<label>".
WindowSpec panel_spec(std::string label, std::string title, double width, double height);
// A panel that never takes the focus, fixed in size and see-through.
WindowSpec overlay_spec(std::string label, std::string title, double width, double height);

// Creates the window when missing ("could not create the <what>: ..."), then posts `style` to
// the main thread ("could not reach the main thread: ..."). An existing window is reused.
Status create_overlay(WebShell& shell, const WindowSpec& spec, std::string_view what,
                      std::function<void(WebShell&)> style);

// Shows without activating (the window refuses the focus); hides. Missing windows: nothing.
void show_noactivate(WebShell& shell, const std::string& label);
// Sizes and moves the window in physical pixels; failures are ignored.
void place_overlay(WebShell& shell, const std::string& label, Rect r);

// The monitor holding `p`, else the primary one; nothing when the desktop reports none. The
// monitors are those of the RandR list, monitors declared without an output included.
std::optional<MonitorArea> monitor_at(Point p);

struct ListedMonitor {
    MonitorArea area;
    bool primary = false;
};
// Every monitor of the desktop, in the X server's order: the RandR list, virtual ones included
// (GTK lists only monitors holding an output); GTK's list without RandR 1.5. Any thread.
std::vector<ListedMonitor> desktop_monitors();
std::optional<MonitorArea> primary_monitor_area();
// Starts a thread named `name` running `body`; a refused start goes to the probe log.
void spawn_named(const char* name, std::function<void()> body);

// The pointer in physical pixels, (0, 0) when it cannot be read.
Point pointer_or_origin(WebShell& shell);

}  // namespace zorvik::shell::gtk
