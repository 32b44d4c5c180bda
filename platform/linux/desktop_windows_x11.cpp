#include "zorvik/platform/desktop_windows.h"

#include <string>

#include "x11_util.h"

namespace zorvik::platform {
namespace {

// A short connection of its own, opened through the platform's registry so its X errors are
// recorded for this thread and never swap the process's error handler under GTK.
struct Conn {
    Display* d = nullptr;
    Conn() {
        if (auto opened = x11::open_display("the desktop")) d = *opened;
    }
    ~Conn() {
        if (d) x11::close_display(d);
    }
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;
};

class X11DesktopWindows final : public DesktopWindows {
public:
    std::optional<ForegroundWindow> foreground_window() override {
        Conn c;
        if (!c.d) return std::nullopt;
        x11::ErrorTrap trap(c.d);
        const Window w = x11::active_window(c.d);
        if (w == 0) return std::nullopt;
        ForegroundWindow f;
        f.handle = w;
        f.title = x11::window_title(c.d, w);
        f.pid = x11::window_pid(c.d, w);
        (void)trap.failed();
        return f;
    }

    Result<WindowPlace> window_place(std::uint64_t window) override {
        Conn c;
        if (!c.d) return fail("no display");
        x11::ErrorTrap trap(c.d);
        XWindowAttributes a{};
        if (!XGetWindowAttributes(c.d, window, &a)) {
            (void)trap.failed();
            return fail("no such window");
        }
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(c.d, window, a.root, 0, 0, &x, &y, &child);
        if (trap.failed()) return fail("no such window");
        return WindowPlace{a.map_state == IsViewable, x, y, a.width, a.height};
    }

    void activate_window(std::uint64_t window) override {
        Conn c;
        if (!c.d) return;
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = XInternAtom(c.d, "_NET_ACTIVE_WINDOW", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2;  // from a pager: the window manager obeys
        XSendEvent(c.d, DefaultRootWindow(c.d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XFlush(c.d);
    }

    bool system_tray_running() override {
        Conn c;
        if (!c.d) return false;
        const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(c.d));
        return XGetSelectionOwner(c.d, XInternAtom(c.d, name.c_str(), False)) != None;
    }
};

}  // namespace

std::shared_ptr<DesktopWindows> system_desktop_windows() {
    static const auto windows = std::make_shared<X11DesktopWindows>();
    return windows;
}

}  // namespace zorvik::platform
