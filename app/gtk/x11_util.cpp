#include "x11_util.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Status

#include <fmt/format.h>

#include <memory>

namespace zorvik::shell::gtk {
namespace {

struct Conn {
    Display* d = XOpenDisplay(nullptr);
    ~Conn() {
        if (d) XCloseDisplay(d);
    }
};

int ignore_errors(Display*, XErrorEvent*) { return 0; }

std::optional<std::string> text_property(Display* d, Window w, const char* name, const char* type) {
    Atom prop = XInternAtom(d, name, False);
    Atom want = XInternAtom(d, type, False);
    Atom actual;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, prop, 0, 1024, False, want, &actual, &format, &n, &after, &data) != Success || !data)
        return std::nullopt;
    std::string s(reinterpret_cast<char*>(data), n);
    XFree(data);
    return s;
}

}  // namespace

ForegroundWindow foreground_window() {
    Conn c;
    ForegroundWindow out;
    if (!c.d) return out;
    auto old = XSetErrorHandler(ignore_errors);
    Atom active = XInternAtom(c.d, "_NET_ACTIVE_WINDOW", False);
    Atom actual;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(c.d, DefaultRootWindow(c.d), active, 0, 1, False, XA_WINDOW, &actual, &format, &n, &after,
                           &data) == Success &&
        data && n == 1) {
        out.handle = *reinterpret_cast<unsigned long*>(data);
    }
    if (data) XFree(data);
    if (out.handle) {
        auto t = text_property(c.d, out.handle, "_NET_WM_NAME", "UTF8_STRING");
        if (!t) t = text_property(c.d, out.handle, "WM_NAME", "STRING");
        if (t) out.title = *t;
    }
    XSync(c.d, False);
    XSetErrorHandler(old);
    return out;
}

bool window_viewable(std::uint64_t xid) {
    Conn c;
    if (!c.d) return false;
    auto old = XSetErrorHandler(ignore_errors);
    XWindowAttributes a{};
    bool ok = XGetWindowAttributes(c.d, xid, &a) && a.map_state == IsViewable;
    XSync(c.d, False);
    XSetErrorHandler(old);
    return ok;
}

std::string visible_window_rect(std::uint64_t xid) {
    Conn c;
    if (!c.d) return "visible=false rect=<GetWindowRect failed: no display>";
    auto old = XSetErrorHandler(ignore_errors);
    XWindowAttributes a{};
    std::string out;
    if (!XGetWindowAttributes(c.d, xid, &a)) {
        out = "visible=false rect=<GetWindowRect failed: no such window>";
    } else {
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(c.d, xid, a.root, 0, 0, &x, &y, &child);
        bool vis = a.map_state == IsViewable;
        out = fmt::format("visible={} rect=({},{})-({},{}) {}x{}", vis, x, y, x + a.width, y + a.height, a.width,
                          a.height);
    }
    XSync(c.d, False);
    XSetErrorHandler(old);
    return out;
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
