// Global keyboard and mouse on X11: XInput2 raw events on the root window for observing,
// synchronous passive grabs for the keys and buttons that may be swallowed (the verdict then
// either consumes the event or replays it to the focused window), XTest for injection.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <set>

#include "x11_keymap.h"
#include "zorvik/platform/hook_threads.h"
#include "zorvik/platform/hooks.h"
#include "zorvik/platform/unavailable.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/Xutil.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>
#undef Status  // Xlib's int; zorvik::Status is meant below

#include "own_hold.h"
#include "own_keys.h"
#include "x11_util.h"

namespace zorvik::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Hook connections are the shared X11 helper's: their errors are recorded, never fatal.
struct DisplayCloser {
    void operator()(Display* d) const {
        if (d) x11::close_display(d);
    }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

struct KeyMap {
    std::array<std::uint16_t, 256> vk{};
    unsigned unused_keycode = 0;  // carries no keysym; injected for virtual keys no key has

    void load(Display* dpy) {
        int min_kc = 8, max_kc = 255;
        XDisplayKeycodes(dpy, &min_kc, &max_kc);
        vk.fill(0);
        unused_keycode = 0;
        for (int kc = min_kc; kc <= max_kc && kc < 256; ++kc) {
            const KeySym ks = XkbKeycodeToKeysym(dpy, static_cast<KeyCode>(kc), 0, 0);
            vk[static_cast<std::size_t>(kc)] = x11::vk_from_keysym(ks);
            if (ks == NoSymbol && XkbKeycodeToKeysym(dpy, static_cast<KeyCode>(kc), 0, 1) == NoSymbol &&
                unused_keycode == 0)
                unused_keycode = static_cast<unsigned>(kc);
        }
    }
    void keycodes_for(std::uint16_t code, std::bitset<256>& out) const {
        for (std::size_t kc = 0; kc < 256; ++kc)
            if (vk[kc] == code && code != 0) out.set(kc);
    }
};

// X server times are 32-bit milliseconds that wrap after about 49 days; the hooks hand on a
// count that keeps rising across the wrap.
class ServerClock {
public:
    std::uint64_t extend(Time t) {
        const auto now = static_cast<std::uint32_t>(t);
        if (seen_ && now < last_ && last_ - now > 0x80000000u) high_ += std::uint64_t{1} << 32;
        if (!seen_ || now > last_ || last_ - now > 0x80000000u) last_ = now;
        seen_ = true;
        return high_ | now;
    }

private:
    std::uint32_t last_ = 0;
    std::uint64_t high_ = 0;
    bool seen_ = false;
};

// Passive grabs match the keyboard's grab modifiers; XKB reports them in order with the key
// events, so the state is right for the next raw press.
struct GrabModifiers {
    int event_base = -1;
    unsigned mods = 0;

    void open(Display* dpy) {
        int opcode = 0, error_base = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
        if (!XkbQueryExtension(dpy, &opcode, &event_base, &error_base, &major, &minor)) {
            event_base = -1;
            return;
        }
        XkbSelectEventDetails(dpy, XkbUseCoreKbd, XkbStateNotify, XkbGrabModsMask, XkbGrabModsMask);
        XkbStateRec st{};
        if (XkbGetState(dpy, XkbUseCoreKbd, &st) == Success) mods = st.grab_mods;
    }
    // True when `ev` was a state change (now taken in).
    bool take(const XEvent& ev) {
        if (event_base < 0 || ev.type != event_base) return false;
        const auto* xkb = reinterpret_cast<const XkbEvent*>(&ev);
        if (xkb->any.xkb_type != XkbStateNotify) return false;
        mods = xkb->state.grab_mods;
        return true;
    }
};

std::set<int> xtest_devices(Display* dpy) {
    std::set<int> ids;
    int n = 0;
    XIDeviceInfo* info = XIQueryDevice(dpy, XIAllDevices, &n);
    for (int i = 0; i < n; ++i)
        if (info[i].name && std::strstr(info[i].name, "XTEST")) ids.insert(info[i].deviceid);
    if (info) XIFreeDeviceInfo(info);
    return ids;
}

// The pipe a posted quit writes to, so that the loop's poll wakes.
class QuitPipe {
public:
    QuitPipe() {
        if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
    }
    ~QuitPipe() {
        for (int fd : fds_)
            if (fd >= 0) close(fd);
    }
    bool ok() const { return fds_[0] >= 0; }
    int read_fd() const { return fds_[0]; }
    void wake() const {
        const char b = 1;
        (void)!write(fds_[1], &b, 1);
    }
    void drain() const {
        char buf[64];
        while (read(fds_[0], buf, sizeof buf) > 0) {}
    }

private:
    int fds_[2] = {-1, -1};
};

struct XiSetup {
    int opcode = 0;
};

Result<XiSetup> open_xi(Display* dpy, std::string_view facility) {
    XiSetup s;
    int ev = 0, err = 0;
    if (!XQueryExtension(dpy, "XInputExtension", &s.opcode, &ev, &err))
        return std::unexpected(unavailable(facility, "the X server has no XInput extension"));
    int major = 2, minor = 2;
    if (XIQueryVersion(dpy, &major, &minor) != Success || major < 2 || (major == 2 && minor < 1))
        return std::unexpected(unavailable(facility, "the X server's XInput is older than 2.1"));
    return s;
}

// A hook thread's own display connection with XInput, and the pipe that wakes it to quit.
struct HookConnection {
    DisplayPtr owner;
    XiSetup xi;
    QuitPipe qp;
};

Result<std::unique_ptr<HookConnection>> open_hook_connection(std::string_view facility) {
    auto conn = std::make_unique<HookConnection>();
    auto display = x11::open_display(facility);
    if (!display) return std::unexpected(display.error());
    conn->owner.reset(*display);
    auto xi = open_xi(conn->owner.get(), facility);
    if (!xi) return std::unexpected(xi.error());
    conn->xi = *xi;
    if (!conn->qp.ok()) return std::unexpected(unavailable(facility, "no wake-up pipe could be made"));
    return conn;
}

// A lost X connection must end the loop, not the process: Xlib calls this instead of exit().
void connection_lost(Display*, void* flag) { *static_cast<bool*>(flag) = true; }

// Polls the X connection and the quit pipe; false when a quit arrived or the connection is gone.
bool wait_for_input(Display* dpy, const QuitPipe& qp, QuitQueue& quit, const bool& lost) {
    pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {qp.read_fd(), POLLIN, 0}};
    while (true) {
        if (lost || quit.take()) return false;
        if (XPending(dpy) > 0) return true;
        if (lost) return false;
        const int r = poll(fds, 2, -1);
        if (r < 0 && errno != EINTR) return false;
        if (fds[1].revents & POLLIN) qp.drain();
    }
}

class X11InputHooks final : public InputHooks {
public:
    zorvik::Status run_keyboard(const KeyHandler& on_key, const KeyClaims* swallowable) override;
    zorvik::Status run_mouse(const MouseHandler& on_mouse) override;
    zorvik::Status inject_keys(const std::vector<RawKeyEvent>& keys) override;

    ~X11InputHooks() override {
        if (inject_dpy_) x11::close_display(inject_dpy_);
    }

private:
    std::mutex inject_mu_;
    Display* inject_dpy_ = nullptr;
    KeyMap inject_map_;
    std::array<unsigned, 256> keycode_of_vk_{};
};

zorvik::Status X11InputHooks::run_keyboard(const KeyHandler& on_key, const KeyClaims* swallowable) {
    constexpr std::string_view facility = "the global keyboard";
    auto conn = open_hook_connection(facility);
    if (!conn) return std::unexpected(conn.error());
    Display* dpy = (*conn)->owner.get();
    const XiSetup* xi = &(*conn)->xi;
    QuitPipe& qp = (*conn)->qp;

    const Window root = DefaultRootWindow(dpy);
    unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(mask, XI_RawKeyPress);
    XISetMask(mask, XI_RawKeyRelease);
    XIEventMask em{XIAllMasterDevices, static_cast<int>(sizeof mask), mask};
    XISelectEvents(dpy, root, &em, 1);
    unsigned char hmask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(hmask, XI_HierarchyChanged);  // devices come and go: the XTEST ids may change
    XIEventMask hm{XIAllDevices, static_cast<int>(sizeof hmask), hmask};
    XISelectEvents(dpy, root, &hm, 1);
    KeyMap km;
    km.load(dpy);
    std::set<int> xtest = xtest_devices(dpy);
    XSync(dpy, False);

    // Per keycode, the modifier states asked for and those the server gave: all of them for a
    // key claimed outright, unless another client (a window manager binding Super+E) holds the
    // key with some; a chord's own states for a key claimed with a chord.
    std::array<std::bitset<256>, 256> asked{};
    std::array<std::bitset<256>, 256> grab_masks{};
    std::bitset<256> grabbed;
    GrabModifiers grab_mods;
    grab_mods.open(dpy);
    ServerClock server_clock;
    unsigned active_grab = 0;  // the swallowed key whose press activated our grab
    KeyClaims applied;
    bool applied_once = false;
    // A chord's states come with Caps Lock and Num Lock on or off.
    const unsigned num_lock = XkbKeysymToModifiers(dpy, XK_Num_Lock);
    const std::array<unsigned, 4> lock_states{0u, LockMask, num_lock, LockMask | num_lock};
    auto x_mask = [](std::uint8_t mods) {
        unsigned m = 0;
        if (mods & modifier::ctrl) m |= ControlMask;
        if (mods & modifier::shift) m |= ShiftMask;
        if (mods & modifier::alt) m |= Mod1Mask;
        if (mods & modifier::super) m |= Mod4Mask;
        return m;
    };
    auto wanted = [&] {
        std::array<std::bitset<256>, 256> want{};
        std::bitset<256> kcs;
        for (std::uint16_t v = 1; v < 256; ++v)
            if (applied.keys.test(v)) km.keycodes_for(v, kcs);
        for (unsigned kc = 0; kc < 256; ++kc)
            if (kcs.test(kc)) want[kc].set();
        for (const auto& c : applied.chorded) {
            kcs.reset();
            for (std::uint16_t v = 1; v < 256; ++v)
                if (c.keys.test(v)) km.keycodes_for(v, kcs);
            const unsigned base = x_mask(c.modifiers);
            for (unsigned kc = 0; kc < 256; ++kc)
                if (kcs.test(kc))
                    for (unsigned lock : lock_states) want[kc].set((base | lock) & 0xFF);
        }
        return want;
    };
    // Grabs the key in each of `masks` one by one; the states the server gave.
    auto grab_each_mask = [&](unsigned kc, const std::bitset<256>& masks) {
        std::array<unsigned long, 256> serials{};
        x11::SerialTrap trap(dpy);
        for (unsigned m = 0; m < 256; ++m) {
            if (!masks.test(m)) continue;
            serials[m] = NextRequest(dpy);
            XGrabKey(dpy, static_cast<int>(kc), m, root, False, GrabModeAsync, GrabModeSync);
        }
        std::bitset<256> held = masks;
        for (unsigned long failed : trap.failed())
            for (unsigned m = 0; m < 256; ++m)
                if (masks.test(m) && serials[m] == failed) held.reset(m);
        return held;
    };
    auto sync_grabs = [&] {
        if (!swallowable || (applied_once && *swallowable == applied)) return;
        applied = *swallowable;
        applied_once = true;
        const auto want = wanted();
        for (unsigned kc = 0; kc < 256; ++kc) {
            if (want[kc] == asked[kc]) continue;
            if (want[kc].all()) {
                // A key another client grabbed with some modifiers fails as a whole with BadAccess;
                // then every modifier state it left free is taken one by one.
                x11::ErrorTrap trap(dpy);
                XGrabKey(dpy, static_cast<int>(kc), AnyModifier, root, False, GrabModeAsync, GrabModeSync);
                grab_masks[kc] = trap.failed() ? grab_each_mask(kc, want[kc]) : want[kc];
            } else {
                if (asked[kc].any()) XUngrabKey(dpy, static_cast<int>(kc), AnyModifier, root);
                grab_masks[kc] = want[kc].any() ? grab_each_mask(kc, want[kc]) : std::bitset<256>{};
            }
            asked[kc] = want[kc];
            grabbed.set(kc, grab_masks[kc].any());
        }
        XFlush(dpy);
    };
    auto deliver = [&](unsigned kc, bool press, bool from_xtest, Time at) {
        const bool injected = from_xtest && x11::take_own_key(kc, press);
        const std::uint64_t at_ms = server_clock.extend(at);
        if (kc >= 256 || km.vk[kc] == 0) return false;
        const bool swallow = on_key(RawKeyEvent{km.vk[kc], press, injected, at_ms});
        sync_grabs();
        return swallow;
    };
    // Whether our grab takes this press, so that its verdict is given on the grab's own event.
    auto grab_fires = [&](unsigned kc) {
        return kc < 256 && grabbed.test(kc) && grab_masks[kc].test(grab_mods.mods & 0xFF) &&
               !x11::own_keyboard_hold().load();
    };

    // A raw press whose grab should fire. The server may have taken the key before our grab
    // went in (a key pressed right after the one that asked for it): the grab's event then
    // never comes, and the raw press is handed on rather than lost.
    struct AwaitedGrab {
        unsigned kc;
        bool from_xtest;
        Time at;
    };
    std::optional<AwaitedGrab> awaited;
    auto hand_on_awaited = [&] {
        if (!awaited) return;
        const AwaitedGrab a = *awaited;
        awaited.reset();
        deliver(a.kc, true, a.from_xtest, a.at);
    };

    bool lost = false;
    XSetIOErrorExitHandler(dpy, connection_lost, &lost);
    auto quit = current_quit_queue();
    quit->set_waker([&qp] { qp.wake(); });
    sync_grabs();
    auto drain = [&] {
        while (XPending(dpy) > 0) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (grab_mods.take(ev)) continue;
            if (ev.type == GenericEvent && ev.xcookie.extension == xi->opcode && XGetEventData(dpy, &ev.xcookie)) {
                if (ev.xcookie.evtype == XI_RawKeyPress || ev.xcookie.evtype == XI_RawKeyRelease) {
                    const auto* raw = static_cast<const XIRawEvent*>(ev.xcookie.data);
                    const auto kc = static_cast<unsigned>(raw->detail);
                    const bool press = ev.xcookie.evtype == XI_RawKeyPress;
                    const bool from_xtest = xtest.count(raw->sourceid) > 0;
                    // A grab's event follows its raw press at once: another key first means it never fired.
                    hand_on_awaited();
                    // A grabbed key's press is decided on the grab's own event below, and while a
                    // swallowed key holds the keyboard, the grab's events are the ones to follow.
                    // While this process holds the keyboard the grab cannot fire: the raw press is all there is.
                    const bool via_grab = press && grab_fires(kc);
                    if (!active_grab && via_grab)
                        awaited = AwaitedGrab{kc, from_xtest, raw->time};
                    else if (!active_grab)
                        deliver(kc, press, from_xtest, raw->time);
                } else if (ev.xcookie.evtype == XI_HierarchyChanged) {
                    xtest = xtest_devices(dpy);
                }
                XFreeEventData(dpy, &ev.xcookie);
            } else if (ev.type == KeyPress) {
                const auto kc = static_cast<unsigned>(ev.xkey.keycode);
                if (awaited && awaited->kc == kc) awaited.reset();
                hand_on_awaited();
                if (active_grab) {
                    deliver(kc, true, true, ev.xkey.time);  // the keyboard is ours until the swallowed key goes up
                } else {
                    bool swallow = false;
                    if (kc < 256 && grabbed.test(kc)) swallow = deliver(kc, true, true, ev.xkey.time);
                    XAllowEvents(dpy, swallow ? AsyncKeyboard : ReplayKeyboard, ev.xkey.time);
                    XFlush(dpy);
                    if (swallow) active_grab = kc;
                }
            } else if (ev.type == KeyRelease) {
                const auto kc = static_cast<unsigned>(ev.xkey.keycode);
                if (active_grab) {
                    deliver(kc, false, true, ev.xkey.time);
                    if (kc == active_grab) active_grab = 0;
                }
            } else if (ev.type == MappingNotify) {
                XRefreshKeyboardMapping(&ev.xmapping);
                km.load(dpy);
                applied_once = false;
                for (unsigned kc = 0; kc < 256; ++kc)
                    if (asked[kc].any()) XUngrabKey(dpy, static_cast<int>(kc), AnyModifier, root);
                grabbed.reset();
                for (auto& m : grab_masks) m.reset();
                for (auto& m : asked) m.reset();
                sync_grabs();
            }
        }
    };
    while (wait_for_input(dpy, qp, *quit, lost)) {
        drain();
        // Still awaited: after a round trip everything the server did for that press is queued.
        while (awaited && !lost) {
            const AwaitedGrab before = *awaited;
            XSync(dpy, False);
            drain();
            if (awaited && awaited->kc == before.kc && awaited->at == before.at) hand_on_awaited();
        }
    }
    XUngrabKey(dpy, AnyKey, AnyModifier, root);
    XSync(dpy, False);
    quit->set_waker(nullptr);
    return {};
}

zorvik::Status X11InputHooks::run_mouse(const MouseHandler& on_mouse) {
    constexpr std::string_view facility = "the global mouse";
    auto conn = open_hook_connection(facility);
    if (!conn) return std::unexpected(conn.error());
    Display* dpy = (*conn)->owner.get();
    const XiSetup* xi = &(*conn)->xi;
    QuitPipe& qp = (*conn)->qp;

    const Window root = DefaultRootWindow(dpy);
    unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(mask, XI_RawMotion);
    XISetMask(mask, XI_RawButtonPress);
    XISetMask(mask, XI_RawButtonRelease);
    XIEventMask em{XIAllMasterDevices, static_cast<int>(sizeof mask), mask};
    XISelectEvents(dpy, root, &em, 1);
    // Left and right presses may be swallowed: the grab holds the pointer until the verdict.
    bool grabbed[4] = {};
    for (unsigned b : {Button1, Button3}) {
        x11::ErrorTrap trap(dpy);
        XGrabButton(dpy, b, AnyModifier, root, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                    GrabModeSync, GrabModeAsync, None, None);
        grabbed[b] = !trap.failed();
    }

    auto pointer = [&](std::int32_t& x, std::int32_t& y) {
        Window r = 0, c = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned m = 0;
        XQueryPointer(dpy, root, &r, &c, &rx, &ry, &wx, &wy, &m);
        x = rx;
        y = ry;
    };
    auto kind_of = [](unsigned button, bool press) {
        if (button == Button1) return press ? RawMouseKind::LeftDown : RawMouseKind::LeftUp;
        if (button == Button3) return press ? RawMouseKind::RightDown : RawMouseKind::RightUp;
        return RawMouseKind::Other;
    };

    unsigned active_button = 0;  // the swallowed button whose press activated our grab
    bool lost = false;
    XSetIOErrorExitHandler(dpy, connection_lost, &lost);
    auto quit = current_quit_queue();
    quit->set_waker([&qp] { qp.wake(); });
    while (wait_for_input(dpy, qp, *quit, lost)) {
        bool moved = false;
        while (XPending(dpy) > 0) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == GenericEvent && ev.xcookie.extension == xi->opcode && XGetEventData(dpy, &ev.xcookie)) {
                const auto* raw = static_cast<const XIRawEvent*>(ev.xcookie.data);
                if (active_button) {
                    // The grab's own events below carry everything until the swallowed button goes up.
                } else if (ev.xcookie.evtype == XI_RawMotion) {
                    moved = true;
                } else {
                    const auto button = static_cast<unsigned>(raw->detail);
                    const bool press = ev.xcookie.evtype == XI_RawButtonPress;
                    const bool via_grab = press && button < 4 && grabbed[button] && !x11::own_pointer_hold().load();
                    if (!via_grab) {
                        RawMouseEvent e{kind_of(button, press), 0, 0, false};
                        if (press) pointer(e.x, e.y);
                        (void)on_mouse(e);
                    }
                }
                XFreeEventData(dpy, &ev.xcookie);
            } else if (ev.type == ButtonPress) {
                const unsigned button = ev.xbutton.button;
                const RawMouseEvent e{kind_of(button, true), ev.xbutton.x_root, ev.xbutton.y_root, false};
                if (active_button) {
                    (void)on_mouse(e);
                } else {
                    bool swallow = false;
                    if (button < 4 && grabbed[button]) swallow = on_mouse(e);
                    XAllowEvents(dpy, swallow ? AsyncPointer : ReplayPointer, ev.xbutton.time);
                    XFlush(dpy);
                    if (swallow) active_button = button;
                }
            } else if (ev.type == ButtonRelease && active_button) {
                (void)on_mouse(RawMouseEvent{kind_of(ev.xbutton.button, false), 0, 0, false});
                if (ev.xbutton.button == active_button) active_button = 0;
            } else if (ev.type == MotionNotify && active_button) {
                moved = true;
            }
        }
        if (moved) {
            RawMouseEvent e{RawMouseKind::Move, 0, 0, false};
            pointer(e.x, e.y);
            (void)on_mouse(e);
        }
    }
    for (unsigned b : {Button1, Button3})
        if (grabbed[b]) XUngrabButton(dpy, b, AnyModifier, root);
    XSync(dpy, False);
    quit->set_waker(nullptr);
    return {};
}

zorvik::Status X11InputHooks::inject_keys(const std::vector<RawKeyEvent>& keys) {
    std::lock_guard lk(inject_mu_);
    if (!inject_dpy_) {
        auto display = x11::open_display("key injection");
        if (!display) return std::unexpected(display.error());
        inject_dpy_ = *display;
        int ev = 0, err = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(inject_dpy_, &ev, &err, &major, &minor)) {
            x11::close_display(inject_dpy_);
            inject_dpy_ = nullptr;
            return std::unexpected(unavailable("key injection", "the X server has no XTest extension"));
        }
        inject_map_.load(inject_dpy_);
    }
    for (const auto& k : keys) {
        unsigned kc = 0;
        if (const unsigned long ks = x11::keysym_from_vk(k.vk)) kc = XKeysymToKeycode(inject_dpy_, ks);
        if (kc == 0) kc = inject_map_.unused_keycode;
        if (kc == 0) continue;
        x11::note_own_key(kc, k.down);
        XTestFakeKeyEvent(inject_dpy_, kc, k.down ? True : False, CurrentTime);
    }
    XFlush(inject_dpy_);
    return {};
}

}  // namespace

namespace x11 {

namespace {

// X has no injected flag: key events this process sent through XTest are remembered until
// the hooks see them come back from the XTEST device.
class OwnKeys {
public:
    void add(unsigned keycode, bool press) {
        std::lock_guard lk(mu_);
        drop_stale();
        entries_.push_back({keycode, press, Clock::now()});
    }
    bool take(unsigned keycode, bool press) {
        std::lock_guard lk(mu_);
        drop_stale();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->keycode == keycode && it->press == press) {
                entries_.erase(it);
                return true;
            }
        }
        return false;
    }

private:
    struct Entry {
        unsigned keycode;
        bool press;
        Clock::time_point at;
    };
    void drop_stale() {
        const auto limit = Clock::now() - std::chrono::seconds(2);
        while (!entries_.empty() && entries_.front().at < limit) entries_.pop_front();
    }
    std::mutex mu_;
    std::deque<Entry> entries_;
};

OwnKeys& own_keys() {
    static OwnKeys o;
    return o;
}

}  // namespace

void note_own_key(unsigned keycode, bool press) { own_keys().add(keycode, press); }
bool take_own_key(unsigned keycode, bool press) { return own_keys().take(keycode, press); }

}  // namespace x11

std::shared_ptr<InputHooks> system_input_hooks() { return std::make_shared<X11InputHooks>(); }

}  // namespace zorvik::platform
