#pragma once
// The desktop's windows through the platform's facility (zorvik/platform/desktop_windows.h),
// in the forms the guard and the probes log; the pointer and Escape read from any thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "zorvik/platform/desktop_windows.h"
#include "zorvik/platform/pointer.h"

namespace zorvik::shell::gtk {

using platform::ForegroundWindow;
// The active window and its title; a handle of 0 when there is none.
ForegroundWindow foreground_window();
// "visible={} rect=({},{})-({},{}) {}x{}", or the failure in the rectangle's place.
std::string visible_window_rect(std::uint64_t xid);
bool window_viewable(std::uint64_t xid);
// Whether a system tray (the XEmbed kind, owner of _NET_SYSTEM_TRAY_S<n>) runs on the screen.
bool system_tray_running();
// Asks the window manager to activate `xid` (a restore of the foreground).
void activate_window(std::uint64_t xid);

}  // namespace zorvik::shell::gtk

namespace zorvik::shell::gtk {
// Whether the Escape key is down right now (any window may have the focus).
bool escape_held();
// How many times Escape went down anywhere on the desktop since the first call, which starts
// one listener for the process (it takes no key from the focused program). A tap shorter than a
// poll shows here, not in escape_held.
std::uint64_t escape_presses();

using platform::PointerState;
// Reads the pointer and its primary button over one connection of its own for as long as it
// lives (a drag reads them every few milliseconds). Nothing when the display cannot be read.
class PointerReader {
public:
    PointerReader();
    std::optional<PointerState> read();

private:
    std::shared_ptr<platform::ButtonState> state_;
};
}  // namespace zorvik::shell::gtk
