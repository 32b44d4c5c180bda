#pragma once
// The edge bar: docked to an edge of the primary monitor's work area, sized to the shape its
// page shows, hidden when the preferences say so, and told when the pointer is over it.
#include <cstdint>
#include <filesystem>
#include <memory>

#include "payload/records.h"
#include "gtk/webview/webviews.h"

namespace zorvik::shell::gtk {

// Main thread. Back to the pill on the preferred edge, shown without activation, and the page
// told the edge ("menubar://reset"); "hidden" only hides it.
void apply_menubar_position(WebShell& shell, const std::filesystem::path& ui_prefs);
// Main thread (the page's command). Applies a newer shape request and re-docks on a change.
void resize_menubar(WebShell& shell, const MenubarShape& shape, std::uint64_t seq);
// Once at start-up: docks the bar now, settles it 150, 550 and 1350 ms later (a window manager
// may move a window it has just mapped), and starts the pointer watcher.
void spawn_menubar_placement(std::shared_ptr<WebShell> shell, std::filesystem::path ui_prefs);

}  // namespace zorvik::shell::gtk
