#pragma once
// The tray icon and its menu (libayatana-appindicator3).
#include <functional>
#include <memory>

#include "zorvik/common/result.h"

namespace zorvik::shell::gtk {

struct TrayActions {
    std::function<void()> open_main;
    std::function<void()> capture_region;
    std::function<void()> toggle_recording;
    std::function<void()> quit;
};

// Builds the tray on the main thread; an error text when the desktop offers no tray.
Status build_tray(TrayActions actions);
// The engine's state for the tooltip and title ("idle", "recording", ...).
void set_tray_state(std::string_view state);

}  // namespace zorvik::shell::gtk
