#include "x11_util.h"

#include <fmt/format.h>

#include <atomic>
#include <mutex>

#include "linux/x11_util.h"
#include "shell/probe_log.h"
#include "zorvik/common/thread.h"
#include "zorvik/platform/hooks.h"
#include "zorvik/platform/thread_name.h"

namespace zorvik::shell::gtk {
namespace x11 = platform::x11;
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

}  // namespace

ForegroundWindow foreground_window() {
    Conn c;
    ForegroundWindow out;
    if (!c.d) return out;
    x11::ErrorTrap trap(c.d);
    const Atom active = XInternAtom(c.d, "_NET_ACTIVE_WINDOW", False);
    out.handle = x11::property_cardinal(c.d, DefaultRootWindow(c.d), active, XA_WINDOW).value_or(0);
    if (out.handle) out.title = x11::window_title(c.d, out.handle);
    (void)trap.failed();
    return out;
}

bool system_tray_running() {
    Conn c;
    if (!c.d) return false;
    const std::string name = fmt::format("_NET_SYSTEM_TRAY_S{}", DefaultScreen(c.d));
    return XGetSelectionOwner(c.d, XInternAtom(c.d, name.c_str(), False)) != None;
}

bool window_viewable(std::uint64_t xid) {
    Conn c;
    if (!c.d) return false;
    x11::ErrorTrap trap(c.d);
    XWindowAttributes a{};
    const bool ok = XGetWindowAttributes(c.d, xid, &a) && a.map_state == IsViewable;
    return !trap.failed() && ok;
}

std::string visible_window_rect(std::uint64_t xid) {
    Conn c;
    if (!c.d) return "visible=false rect=<GetWindowRect failed: no display>";
    x11::ErrorTrap trap(c.d);
    XWindowAttributes a{};
    if (!XGetWindowAttributes(c.d, xid, &a)) {
        (void)trap.failed();
        return "visible=false rect=<GetWindowRect failed: no such window>";
    }
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(c.d, xid, a.root, 0, 0, &x, &y, &child);
    (void)trap.failed();
    const bool vis = a.map_state == IsViewable;
    return fmt::format("visible={} rect=({},{})-({},{}) {}x{}", vis, x, y, x + a.width, y + a.height, a.width,
                       a.height);
}

void activate_window(std::uint64_t xid) {
    Conn c;
    if (!c.d) return;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = xid;
    e.xclient.message_type = XInternAtom(c.d, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;  // from a pager: the window manager obeys
    XSendEvent(c.d, DefaultRootWindow(c.d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(c.d);
}

}  // namespace zorvik::shell::gtk

namespace zorvik::shell::gtk {
bool escape_held() {
    Conn c;
    if (!c.d) return false;
    char keys[32] = {};
    XQueryKeymap(c.d, keys);
    const KeyCode k = XKeysymToKeycode(c.d, XK_Escape);
    return k != 0 && (keys[k / 8] & (1 << (k % 8))) != 0;
}

std::uint64_t escape_presses() {
    static std::atomic<std::uint64_t> presses{0};
    static std::once_flag started;
    std::call_once(started, [] {
        auto s = spawn_detached([] {
            platform::set_current_thread_name("escape listener");
            constexpr std::uint16_t kVkEscape = 0x1B;
            auto ran = platform::system_input_hooks()->run_keyboard(
                [](const platform::RawKeyEvent& e) {
                    if (e.vk == kVkEscape && e.down) presses.fetch_add(1);
                    return false;
                },
                nullptr);
            if (!ran) probe_log(fmt::format("popups: Escape is read by polling alone ({})", ran.error().message()));
        });
        if (!s) probe_log(fmt::format("popups: Escape is read by polling alone ({})", s.error().message()));
    });
    return presses.load();
}

struct PointerReader::Conn : gtk::Conn {};

PointerReader::PointerReader() : conn_(std::make_unique<Conn>()) {}
PointerReader::~PointerReader() = default;

std::optional<PointerState> PointerReader::read() {
    Display* d = conn_->d;
    if (!d) return std::nullopt;
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask)) return std::nullopt;
    // The mask names logical buttons: a swap in the pointer mapping is already applied.
    return PointerState{rx, ry, (mask & Button1Mask) != 0};
}
}  // namespace zorvik::shell::gtk
