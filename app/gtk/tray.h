#pragma once
// The tray icon and its menu through the indicator library (a StatusNotifier item). The state
// and the menu's meaning live in windows/tray.h; this draws them.
#include <memory>

#include "shell/app.h"
#include "windows/tray.h"
#include "zorvik/common/result.h"

namespace zorvik::shell::gtk {

// Main thread. Builds the icon with the application's icon (plain and with the red dot), the
// menu of every tray item, and registers the Tray as the application's managed state. An
// error text when there is no icon or the indicator cannot be made; the tray is then absent
// and every later tray operation does nothing.
Result<std::shared_ptr<Tray>> build_tray(App& app, TrayActions actions);
// The registered tray, or nullptr.
std::shared_ptr<Tray> tray_of(App& app);
// Main thread. Whether the desktop shows the tray's icon, so that its menu (and its Quit) can be
// reached: a StatusNotifier host is registered, or, with no watcher on the bus, a system tray
// runs to hold the indicator's fallback icon. Followed on the session bus as hosts come and go.
bool tray_icon_shown(App& app);

// The application's icon as RGBA pixels: the bundle's "zorvik.svg" rendered at 64 pixels.
struct RgbaImage {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0, height = 0;
};
std::optional<RgbaImage> default_window_icon();

}  // namespace zorvik::shell::gtk
