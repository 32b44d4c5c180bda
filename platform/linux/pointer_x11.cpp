#include "zorvik/platform/pointer.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <mutex>

#include "x11_util.h"

namespace zorvik::platform {
namespace {

class X11ButtonState final : public ButtonState {
public:
    explicit X11ButtonState(Display* d) : d_(d), escape_(XKeysymToKeycode(d, XK_Escape)) {}
    ~X11ButtonState() override { x11::close_display(d_); }

    bool left_button_down() override {
        std::lock_guard lk(mu_);
        Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        XQueryPointer(d_, DefaultRootWindow(d_), &root, &child, &rx, &ry, &wx, &wy, &mask);
        return (mask & Button1Mask) != 0;
    }

    std::optional<PointerState> pointer_state() override {
        std::lock_guard lk(mu_);
        Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(d_, DefaultRootWindow(d_), &root, &child, &rx, &ry, &wx, &wy, &mask)) return std::nullopt;
        // The mask names logical buttons: a swap in the pointer mapping is already applied.
        return PointerState{rx, ry, (mask & Button1Mask) != 0};
    }

    bool escape_down() override {
        std::lock_guard lk(mu_);
        char keys[32] = {0};
        XQueryKeymap(d_, keys);
        return escape_ != 0 && (keys[escape_ / 8] & (1 << (escape_ % 8))) != 0;
    }

private:
    std::mutex mu_;
    Display* d_;
    KeyCode escape_;
};

}  // namespace

Result<std::shared_ptr<ButtonState>> open_button_state() {
    auto d = x11::open_display("the pointer");
    if (!d) return std::unexpected(d.error());
    return std::make_shared<X11ButtonState>(*d);
}

}  // namespace zorvik::platform
