#pragma once
// The desktop's top-level windows as the window manager shows them, asked from any thread:
// which one is active, where one is and whether it is shown, and a request to activate one.
// The engine reads the focus through focus.h on its own thread; the shell's guard and probes
// ask here.
#include <cstdint>
#include <memory>
#include <optional>

#include "zorvik/common/result.h"
#include "zorvik/platform/focus.h"

namespace zorvik::platform {

struct WindowPlace {
    bool viewable = false;      // mapped and shown
    std::int32_t x = 0, y = 0;  // on the root window, physical pixels
    std::int32_t width = 0, height = 0;
};

class DesktopWindows {
public:
    virtual ~DesktopWindows() = default;
    // The active window and its title; nothing when there is none or the desktop cannot be read.
    virtual std::optional<ForegroundWindow> foreground_window() = 0;
    // Where the window is and whether it is shown; the reason when it cannot be read ("no
    // display", "no such window").
    virtual Result<WindowPlace> window_place(std::uint64_t window) = 0;
    // Asks the window manager to activate the window (a restore of the foreground).
    virtual void activate_window(std::uint64_t window) = 0;
    // Whether a system tray of the XEmbed kind (owner of _NET_SYSTEM_TRAY_S<n>) runs.
    virtual bool system_tray_running() = 0;
};

// The desktop's windows; each call opens a short connection of its own, so any thread may ask.
// Without a display every read answers nothing.
std::shared_ptr<DesktopWindows> system_desktop_windows();

}  // namespace zorvik::platform
