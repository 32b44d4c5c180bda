#pragma once
// X11 queries usable from any thread (each opens its own short connection).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zorvik::shell::gtk {

struct ForegroundWindow {
    std::uint64_t handle = 0;
    std::string title;
};
// The window the desktop reports as active (_NET_ACTIVE_WINDOW) and its title.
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

struct PointerState {
    std::int32_t x = 0, y = 0;  // on the root window, physical pixels
    bool primary_down = false;  // the primary button (after any swap of the buttons)
};
// Reads the pointer and its primary button over one connection of its own for as long as it
// lives (a drag reads them every few milliseconds). Nothing when the display cannot be read.
class PointerReader {
public:
    PointerReader();
    ~PointerReader();
    PointerReader(const PointerReader&) = delete;
    PointerReader& operator=(const PointerReader&) = delete;
    std::optional<PointerState> read();

private:
    struct Conn;
    std::unique_ptr<Conn> conn_;
};
}  // namespace zorvik::shell::gtk
