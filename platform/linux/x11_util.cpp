// Before x11_util.h, which takes Xlib's Status macro away that this header still uses.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include "x11_util.h"

#include <poll.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "zorvik/common/text.h"
#include "zorvik/platform/unavailable.h"

namespace zorvik::platform::x11 {
namespace {

thread_local bool t_x_error = false;
thread_local std::vector<unsigned long>* t_failed_serials = nullptr;  // set while a SerialTrap runs
XErrorHandler g_previous = nullptr;
std::recursive_mutex g_mu;  // held across a close, whose errors come back here
std::set<Display*> g_ours;

// Errors on our connections are recorded; others go to whichever handler was there before.
int record_error(Display* d, XErrorEvent* e) {
    {
        std::lock_guard lk(g_mu);
        if (g_ours.contains(d)) {
            t_x_error = true;
            if (t_failed_serials) t_failed_serials->push_back(e->serial);
            return 0;
        }
    }
    return g_previous ? g_previous(d, e) : 0;
}

std::once_flag g_init;

}  // namespace

Result<Display*> open_display(std::string_view facility) {
    std::call_once(g_init, [] {
        XInitThreads();
        g_previous = XSetErrorHandler(record_error);
    });
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0')
        return std::unexpected(unavailable(facility, "no X display (DISPLAY is unset)"));
    Display* d = XOpenDisplay(name);
    if (d == nullptr)
        return std::unexpected(unavailable(facility, fmt::format("could not open the X display {}", name)));
    std::lock_guard lk(g_mu);
    g_ours.insert(d);
    return d;
}

void close_display(Display* d) {
    std::lock_guard lk(g_mu);
    XCloseDisplay(d);
    g_ours.erase(d);
}

ErrorTrap::ErrorTrap(Display* d) : d_(d) {
    XSync(d_, False);
    t_x_error = false;
}

bool ErrorTrap::failed() {
    XSync(d_, False);
    const bool f = t_x_error;
    t_x_error = false;
    return f;
}

SerialTrap::SerialTrap(Display* d) : d_(d) {
    XSync(d_, False);
    t_x_error = false;
    t_failed_serials = &serials_;
}

SerialTrap::~SerialTrap() { t_failed_serials = nullptr; }

const std::vector<unsigned long>& SerialTrap::failed() {
    XSync(d_, False);
    t_x_error = false;
    return serials_;
}

std::optional<std::vector<unsigned char>> property_bytes(Display* d, Window w, Atom prop, Atom type, int* format_out,
                                                         Atom* type_out) {
    std::vector<unsigned char> out;
    long offset = 0;
    for (;;) {
        Atom actual = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, w, prop, offset, 1 << 16, False, type, &actual, &format, &n, &after, &data) !=
                Success ||
            actual == None) {
            if (data) XFree(data);
            return std::nullopt;
        }
        if (type != AnyPropertyType && actual != type) {
            if (data) XFree(data);
            return std::nullopt;
        }
        // Xlib hands 32-bit items back as longs.
        const std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
        out.insert(out.end(), data, data + n * unit);
        if (data) XFree(data);
        if (format_out) *format_out = format;
        if (type_out) *type_out = actual;
        if (after == 0) break;
        offset += static_cast<long>(n * static_cast<unsigned long>(format) / 32);
    }
    return out;
}

std::optional<unsigned long> property_cardinal(Display* d, Window w, Atom prop, Atom type) {
    int format = 0;
    auto bytes = property_bytes(d, w, prop, type, &format);
    if (!bytes || format != 32 || bytes->size() < sizeof(long)) return std::nullopt;
    long v = 0;
    std::memcpy(&v, bytes->data(), sizeof v);
    return static_cast<unsigned long>(v);
}

std::string latin1_to_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) append_utf8(out, c);
    return out;
}

std::string window_title(Display* d, Window w) {
    const Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    if (auto b = property_bytes(d, w, net_name, utf8))
        return to_valid_utf8({reinterpret_cast<char*>(b->data()), b->size()});
    XTextProperty tp{};
    if (XGetWMName(d, w, &tp) == 0 || tp.value == nullptr) return {};
    std::string title;
    if (tp.encoding == XA_STRING) {
        title = latin1_to_utf8({reinterpret_cast<char*>(tp.value), tp.nitems});
    } else {
        char** list = nullptr;
        int count = 0;
        if (Xutf8TextPropertyToTextList(d, &tp, &list, &count) >= Success && list != nullptr) {
            for (int i = 0; i < count; ++i) title += list[i];
            XFreeStringList(list);
        }
        title = to_valid_utf8(title);
    }
    XFree(tp.value);
    return title;
}

std::uint32_t window_pid(Display* d, Window w) {
    const Atom pid = XInternAtom(d, "_NET_WM_PID", False);
    auto v = property_cardinal(d, w, pid, XA_CARDINAL);
    return v ? static_cast<std::uint32_t>(*v) : 0;
}

Window client_window(Display* d, Window w) {
    const Atom wm_state = XInternAtom(d, "WM_STATE", False);
    // Breadth-first, bounded: frames nest clients only a few levels deep.
    std::vector<Window> level{w};
    for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
        std::vector<Window> next;
        for (Window cur : level) {
            if (property_bytes(d, cur, wm_state, AnyPropertyType)) return cur;
            Window root_ret = 0, parent = 0, *children = nullptr;
            unsigned int n = 0;
            if (XQueryTree(d, cur, &root_ret, &parent, &children, &n) != 0 && children != nullptr) {
                for (unsigned int i = n; i-- > 0;) next.push_back(children[i]);
                XFree(children);
            }
        }
        level = std::move(next);
    }
    return 0;
}

bool clicks_pass_through(Display* d, Window w) {
    int event_base = 0, error_base = 0;
    if (w == 0 || !XShapeQueryExtension(d, &event_base, &error_base)) return false;
    ErrorTrap trap(d);
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(d, w, ShapeInput, &count, &ordering);
    if (rects) XFree(rects);
    return !trap.failed() && count == 0;
}

Window root_child_at(Display* d, std::int32_t x, std::int32_t y) {
    Window root_ret = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root_ret, &parent, &children, &n) == 0 || children == nullptr) return 0;
    Window found = 0;
    // Bottom first in the list: the topmost is the last.
    for (unsigned int i = n; i-- > 0 && found == 0;) {
        const Window w = children[i];
        XWindowAttributes at{};
        if (!XGetWindowAttributes(d, w, &at) || at.map_state != IsViewable) continue;
        const std::int64_t outer_w = std::int64_t{at.width} + 2 * at.border_width,
                           outer_h = std::int64_t{at.height} + 2 * at.border_width;
        if (x < at.x || y < at.y || x >= at.x + outer_w || y >= at.y + outer_h) continue;
        if (clicks_pass_through(d, w)) continue;
        if (const Window client = client_window(d, w); client != 0 && client != w && clicks_pass_through(d, client))
            continue;
        found = w;
    }
    XFree(children);
    return found;
}

Window active_window(Display* d) {
    const Window root = DefaultRootWindow(d);
    const Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    if (auto v = property_cardinal(d, root, active, XA_WINDOW); v && *v != 0) return static_cast<Window>(*v);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    return toplevel_client(d, focus);
}

Window toplevel_client(Display* d, Window w) {
    const Window root = DefaultRootWindow(d);
    if (w == 0 || w == root || w == PointerRoot) return 0;
    const Atom wm_state = XInternAtom(d, "WM_STATE", False);
    Window cur = w;
    for (int i = 0; i < 64; ++i) {
        if (property_bytes(d, cur, wm_state, AnyPropertyType)) return cur;
        Window root_ret = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (XQueryTree(d, cur, &root_ret, &parent, &children, &n) == 0) return 0;
        if (children) XFree(children);
        if (parent == root || parent == 0) return client_window(d, cur);
        cur = parent;
    }
    return 0;
}

namespace {

struct Wanted {
    Window requestor;
    Atom property;
};

Bool is_selection_notify(Display*, XEvent* ev, XPointer arg) {
    const auto* w = reinterpret_cast<const Wanted*>(arg);
    return ev->type == SelectionNotify && ev->xselection.requestor == w->requestor;
}

Bool is_new_value(Display*, XEvent* ev, XPointer arg) {
    const auto* w = reinterpret_cast<const Wanted*>(arg);
    return ev->type == PropertyNotify && ev->xproperty.window == w->requestor && ev->xproperty.atom == w->property &&
           ev->xproperty.state == PropertyNewValue;
}

// Waits for an event matching `pred` until `deadline`.
bool wait_event(Display* d, XEvent* ev, Bool (*pred)(Display*, XEvent*, XPointer), Wanted* w,
                std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (XCheckIfEvent(d, ev, pred, reinterpret_cast<XPointer>(w))) return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
    }
}

}  // namespace

namespace {

// Converts `selection` to `target` into `prop`; the raw bytes and their type, or nothing when
// refused. INCR transfers are followed to their end; each piece must come before the
// deadline, which every piece pushes back. Past `limit` bytes the transfer is dropped.
Result<std::optional<SelectionData>> convert(Display* d, Window requestor, Atom selection, Atom target, Atom prop,
                                             std::chrono::milliseconds timeout, std::size_t limit = SIZE_MAX,
                                             bool* too_large = nullptr) {
    using Data = std::optional<SelectionData>;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    const Atom incr = XInternAtom(d, "INCR", False);
    Wanted w{requestor, prop};
    XDeleteProperty(d, requestor, prop);
    XConvertSelection(d, selection, target, prop, requestor, CurrentTime);
    XFlush(d);
    XEvent ev;
    if (!wait_event(d, &ev, is_selection_notify, &w, deadline))
        return fail("the clipboard's owner did not answer in time");
    if (ev.xselection.property == None) return Data{};
    // The owner's write of the answer is already queued ahead of its notice; drop it so an
    // INCR transfer waits for the first real piece.
    while (XCheckIfEvent(d, &ev, is_new_value, reinterpret_cast<XPointer>(&w))) {}
    SelectionData out;
    auto bytes = property_bytes(d, requestor, prop, AnyPropertyType, &out.format, &out.type);
    auto over = [&] {
        if (too_large) *too_large = true;
        return Data{};
    };
    if (!bytes) {
        XDeleteProperty(d, requestor, prop);
        XFlush(d);
        return Data{};
    }
    if (out.type != incr) {
        XDeleteProperty(d, requestor, prop);
        XFlush(d);
        if (bytes->size() > limit) return over();
        out.bytes.assign(reinterpret_cast<char*>(bytes->data()), bytes->size());
        return Data(std::move(out));
    }
    // The INCR value is a lower bound of the size: a transfer bound to overflow is not started.
    if (bytes->size() >= sizeof(long)) {
        long announced = 0;
        std::memcpy(&announced, bytes->data(), sizeof announced);
        if (announced > 0 && static_cast<unsigned long>(announced) > limit) return over();
    }
    XDeleteProperty(d, requestor, prop);  // tells the owner to start sending
    XFlush(d);
    out.type = None;
    for (;;) {
        deadline = std::chrono::steady_clock::now() + timeout;
        if (!wait_event(d, &ev, is_new_value, &w, deadline))
            return fail("the clipboard's owner did not answer in time");
        int format = 8;
        Atom piece_type = None;
        auto chunk = property_bytes(d, requestor, prop, AnyPropertyType, &format, &piece_type);
        XDeleteProperty(d, requestor, prop);
        XFlush(d);
        if (!chunk || chunk->empty()) break;
        out.type = piece_type;
        out.format = format;
        if (out.bytes.size() + chunk->size() > limit) return over();
        out.bytes.append(reinterpret_cast<char*>(chunk->data()), chunk->size());
    }
    return Data(std::move(out));
}

}  // namespace

Result<std::optional<SelectionData>> read_selection_data(Display* d, Window requestor, Atom selection, Atom target,
                                                         Atom prop, std::chrono::milliseconds timeout,
                                                         std::size_t limit, bool* too_large) {
    return convert(d, requestor, selection, target, prop, timeout, limit, too_large);
}

Result<std::optional<std::string>> read_selection_target(Display* d, Window requestor, Atom selection,
                                                         const char* target, std::chrono::milliseconds timeout) {
    using Bytes = std::optional<std::string>;
    if (XGetSelectionOwner(d, selection) == None) return Bytes{};
    const Atom want = XInternAtom(d, target, False);
    const Atom targets = XInternAtom(d, "TARGETS", False);
    const Atom prop = XInternAtom(d, "ZORVIK_SELECTION", False);
    auto offered = convert(d, requestor, selection, targets, prop, timeout);
    if (!offered) return std::unexpected(offered.error());
    if (!*offered || (*offered)->type != XA_ATOM) return Bytes{};
    const std::string& raw = (*offered)->bytes;
    std::vector<long> list(raw.size() / sizeof(long));
    std::memcpy(list.data(), raw.data(), list.size() * sizeof(long));
    if (std::find(list.begin(), list.end(), static_cast<long>(want)) == list.end()) return Bytes{};
    auto got = convert(d, requestor, selection, want, prop, timeout);
    if (!got) return std::unexpected(got.error());
    if (!*got) return Bytes{};
    return Bytes(std::move((*got)->bytes));
}

Result<std::optional<std::string>> read_selection_text(Display* d, Window requestor, Atom selection,
                                                       std::chrono::milliseconds timeout) {
    using Text = std::optional<std::string>;
    if (XGetSelectionOwner(d, selection) == None) return Text{};
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom mime_utf8 = XInternAtom(d, "text/plain;charset=utf-8", False);
    const Atom targets = XInternAtom(d, "TARGETS", False);
    const Atom prop = XInternAtom(d, "ZORVIK_SELECTION", False);

    // Ask what the owner offers, so an image is not read as text; an owner that cannot say
    // is asked for text directly.
    Atom want = utf8;
    auto offered = convert(d, requestor, selection, targets, prop, timeout);
    if (!offered) return std::unexpected(offered.error());
    if (*offered && (*offered)->type == XA_ATOM) {
        const std::string& raw = (*offered)->bytes;
        std::vector<long> list(raw.size() / sizeof(long));
        std::memcpy(list.data(), raw.data(), list.size() * sizeof(long));
        auto has = [&](Atom a) { return std::find(list.begin(), list.end(), static_cast<long>(a)) != list.end(); };
        if (has(utf8))
            want = utf8;
        else if (has(mime_utf8))
            want = mime_utf8;
        else if (has(XA_STRING))
            want = XA_STRING;
        else
            return Text{};
    }
    auto got = convert(d, requestor, selection, want, prop, timeout);
    if (!got) return std::unexpected(got.error());
    if (!*got && want == utf8) {
        want = XA_STRING;
        got = convert(d, requestor, selection, want, prop, timeout);
        if (!got) return std::unexpected(got.error());
    }
    if (!*got) return Text{};
    if (want == XA_STRING) return Text(latin1_to_utf8((*got)->bytes));
    return Text(to_valid_utf8((*got)->bytes));
}

}  // namespace zorvik::platform::x11
