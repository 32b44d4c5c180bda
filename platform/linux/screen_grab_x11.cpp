#include <X11/extensions/Xrandr.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "x11_util.h"
#include "zorvik/platform/screen_grab.h"

namespace zorvik::platform {

namespace {

// 96 unless the desktop set Xft.dpi.
double desktop_scale(Display* d) {
    const char* rm = XResourceManagerString(d);
    if (rm == nullptr) return 1;
    std::string_view s(rm);
    auto at = s.find("Xft.dpi:");
    if (at == std::string_view::npos) return 1;
    double dpi = std::atof(std::string(s.substr(at + 8, 16)).c_str());
    return dpi > 0 ? dpi / 96.0 : 1;
}

int shift_of(unsigned long mask) {
    int s = 0;
    while (mask != 0 && (mask & 1) == 0) mask >>= 1, ++s;
    return s;
}
int width_of(unsigned long mask) {
    mask >>= shift_of(mask);
    int w = 0;
    while (mask & 1) mask >>= 1, ++w;
    return w;
}
std::uint8_t channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    const unsigned long v = (pixel & mask) >> shift_of(mask);
    const int w = width_of(mask);
    if (w >= 8) return static_cast<std::uint8_t>(v >> (w - 8));
    return static_cast<std::uint8_t>(v * 255 / ((1ul << w) - 1));
}

class X11ScreenGrab final : public ScreenGrab {
public:
    ~X11ScreenGrab() override {
        if (d_ != nullptr) x11::close_display(d_);
    }

    Result<std::vector<GrabMonitor>> monitors() override {
        std::lock_guard l(mu_);
        auto d = display();
        if (!d) return std::unexpected(d.error());
        Window root = DefaultRootWindow(*d);
        int n = 0;
        XRRMonitorInfo* info = XRRGetMonitors(*d, root, True, &n);
        std::vector<GrabMonitor> out;
        const double scale = desktop_scale(*d);
        for (int i = 0; i < n && info != nullptr; ++i) {
            const auto& m = info[i];
            if (m.width <= 0 || m.height <= 0) continue;
            // The monitor's name atom outlives a reordering of the list.
            out.push_back(GrabMonitor{static_cast<std::uint32_t>(m.name), m.x, m.y, static_cast<std::uint32_t>(m.width),
                                      static_cast<std::uint32_t>(m.height), scale, m.primary != 0});
        }
        if (info != nullptr) XRRFreeMonitors(info);
        if (out.empty()) {
            // No RandR monitors: the whole root is the one screen.
            XWindowAttributes a{};
            if (XGetWindowAttributes(*d, root, &a) == 0) return fail("could not read the root window");
            out.push_back(GrabMonitor{0, 0, 0, static_cast<std::uint32_t>(a.width),
                                      static_cast<std::uint32_t>(a.height), scale, true});
        }
        return out;
    }

    Result<Image> capture(const GrabMonitor& m) override {
        std::lock_guard l(mu_);
        auto d = display();
        if (!d) return std::unexpected(d.error());
        x11::ErrorTrap trap(*d);
        XImage* img = XGetImage(*d, DefaultRootWindow(*d), m.x, m.y, m.width, m.height, AllPlanes, ZPixmap);
        if (img == nullptr || trap.failed()) {
            if (img != nullptr) XDestroyImage(img);
            return failf("could not read the screen at {},{} ({}x{})", m.x, m.y, m.width, m.height);
        }
        Image out;
        out.width = static_cast<int>(m.width);
        out.height = static_cast<int>(m.height);
        out.rgba.resize(static_cast<std::size_t>(m.width) * m.height * 4);
        const bool fast = img->bits_per_pixel == 32 && img->red_mask == 0xff0000 && img->green_mask == 0xff00 &&
                          img->blue_mask == 0xff && img->byte_order == LSBFirst;
        for (std::uint32_t y = 0; y < m.height; ++y) {
            std::uint8_t* dst = out.rgba.data() + static_cast<std::size_t>(y) * m.width * 4;
            if (fast) {
                const auto* src = reinterpret_cast<const std::uint8_t*>(img->data + y * img->bytes_per_line);
                for (std::uint32_t x = 0; x < m.width; ++x, src += 4, dst += 4) {
                    dst[0] = src[2];
                    dst[1] = src[1];
                    dst[2] = src[0];
                    dst[3] = 255;
                }
                continue;
            }
            for (std::uint32_t x = 0; x < m.width; ++x, dst += 4) {
                unsigned long p = XGetPixel(img, static_cast<int>(x), static_cast<int>(y));
                dst[0] = channel(p, img->red_mask);
                dst[1] = channel(p, img->green_mask);
                dst[2] = channel(p, img->blue_mask);
                dst[3] = 255;
            }
        }
        XDestroyImage(img);
        return out;
    }

    std::vector<GrabWindow> windows() override {
        std::lock_guard l(mu_);
        auto d = display();
        if (!d) return {};
        Window root = DefaultRootWindow(*d);
        std::vector<Window> order;  // bottom first
        const Atom stacking = XInternAtom(*d, "_NET_CLIENT_LIST_STACKING", False);
        if (auto b = x11::property_bytes(*d, root, stacking, XA_WINDOW)) {
            const auto* w = reinterpret_cast<const unsigned long*>(b->data());
            order.assign(w, w + b->size() / sizeof(unsigned long));
        } else {
            Window r = 0, parent = 0, *children = nullptr;
            unsigned int n = 0;
            if (XQueryTree(*d, root, &r, &parent, &children, &n) != 0) {
                for (unsigned int i = 0; i < n; ++i)
                    if (Window c = x11::client_window(*d, children[i])) order.push_back(c);
                if (children != nullptr) XFree(children);
            }
        }
        std::vector<GrabWindow> out;
        for (auto it = order.rbegin(); it != order.rend(); ++it)
            if (auto w = describe(*d, root, *it)) out.push_back(std::move(*w));
        return out;
    }

private:
    Result<Display*> display() {
        if (d_ == nullptr) {
            auto d = x11::open_display("screen capture");
            if (!d) return d;
            d_ = *d;
        }
        return d_;
    }

    static std::optional<GrabWindow> describe(Display* d, Window root, Window w) {
        x11::ErrorTrap trap(d);
        XWindowAttributes a{};
        if (XGetWindowAttributes(d, w, &a) == 0 || trap.failed()) return std::nullopt;
        GrabWindow g;
        g.visible = a.map_state == IsViewable;
        int rx = 0, ry = 0;
        Window child = 0;
        XTranslateCoordinates(d, w, root, 0, 0, &rx, &ry, &child);
        long left = 0, right = 0, top = 0, bottom = 0;
        const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
        if (auto b = x11::property_bytes(d, w, extents, XA_CARDINAL); b && b->size() >= 4 * sizeof(long)) {
            const auto* e = reinterpret_cast<const long*>(b->data());
            left = e[0], right = e[1], top = e[2], bottom = e[3];
        }
        g.x = static_cast<std::int32_t>(rx - left);
        g.y = static_cast<std::int32_t>(ry - top);
        g.w = static_cast<std::int32_t>(a.width + left + right);
        g.h = static_cast<std::int32_t>(a.height + top + bottom);
        g.title = x11::window_title(d, w);
        g.pid = x11::window_pid(d, w);
        const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
        const Atom hidden = XInternAtom(d, "_NET_WM_STATE_HIDDEN", False);
        const Atom max_v = XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False);
        const Atom max_h = XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
        if (auto b = x11::property_bytes(d, w, state, XA_ATOM)) {
            const auto* s = reinterpret_cast<const unsigned long*>(b->data());
            bool v = false, h = false;
            for (std::size_t i = 0; i < b->size() / sizeof(unsigned long); ++i) {
                g.minimised = g.minimised || s[i] == hidden;
                v = v || s[i] == max_v;
                h = h || s[i] == max_h;
            }
            g.maximised = v && h;
        }
        const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
        if (auto b = x11::property_bytes(d, w, type, XA_ATOM); b && b->size() >= sizeof(unsigned long)) {
            const auto t = reinterpret_cast<const unsigned long*>(b->data())[0];
            g.tool = t != XInternAtom(d, "_NET_WM_WINDOW_TYPE_NORMAL", False) &&
                     t != XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
        }
        return g;
    }

    std::mutex mu_;
    Display* d_ = nullptr;
};

}  // namespace

std::shared_ptr<ScreenGrab> system_screen_grab() { return std::make_shared<X11ScreenGrab>(); }

}  // namespace zorvik::platform
