// The pointer and keyboard held with active grabs on the root window, from a connection of
// their own. A thread keeps the grabs: it retries while another client (or this process's
// hook, during a swallowed key) holds them, and ungrabs before its connection closes.
#include "x11_util.h"  // first: it tames Xlib's macros

#include <X11/cursorfont.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "own_hold.h"
#include "zorvik/platform/input_grab.h"

namespace zorvik::platform {

std::atomic<bool>& x11::own_pointer_hold() {
    static std::atomic<bool> held{false};
    return held;
}
std::atomic<bool>& x11::own_keyboard_hold() {
    static std::atomic<bool> held{false};
    return held;
}

namespace {

constexpr std::chrono::milliseconds kRetry{20};
constexpr std::chrono::milliseconds kDrain{50};

void connection_lost(Display*, void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); }

class X11Hold final : public InputHold {
public:
    explicit X11Hold(Display* d) : d_(d) {}
    ~X11Hold() override {
        {
            std::lock_guard lk(mu_);
            stop_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    Status start() {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error& e) {
            x11::close_display(d_);
            return std::unexpected(Error("failed to spawn thread: " + std::string(e.what())));
        }
        return {};
    }

    bool holding() const override { return pointer_.load() && keyboard_.load(); }

private:
    void run() {
        XSetIOErrorExitHandler(d_, connection_lost, &lost_);
        const Window root = DefaultRootWindow(d_);
        const Cursor cross = XCreateFontCursor(d_, XC_crosshair);
        std::unique_lock lk(mu_);
        while (!stop_ && !lost_) {
            lk.unlock();
            if (!pointer_.load() && XGrabPointer(d_, root, False, 0, GrabModeAsync, GrabModeAsync, None, cross,
                                                 CurrentTime) == GrabSuccess) {
                pointer_ = true;
                x11::own_pointer_hold() = true;
            }
            if (!keyboard_.load() &&
                XGrabKeyboard(d_, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess) {
                keyboard_ = true;
                x11::own_keyboard_hold() = true;
            }
            // The keyboard grab reports keys to us; nobody reads them here.
            while (!lost_ && XPending(d_) > 0) {
                XEvent ev;
                XNextEvent(d_, &ev);
            }
            lk.lock();
            cv_.wait_for(lk, holding() ? kDrain : kRetry, [&] { return stop_; });
        }
        lk.unlock();
        // Cleared first: a press in between is lost rather than seen twice.
        x11::own_pointer_hold() = false;
        x11::own_keyboard_hold() = false;
        if (!lost_) {
            XUngrabKeyboard(d_, CurrentTime);
            XUngrabPointer(d_, CurrentTime);
            XFreeCursor(d_, cross);
            XSync(d_, False);
        }
        pointer_ = keyboard_ = false;
        x11::close_display(d_);
    }

    Display* d_;
    std::thread thread_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::atomic<bool> lost_{false};
    std::atomic<bool> pointer_{false}, keyboard_{false};
};

class X11InputGrabber final : public InputGrabber {
public:
    explicit X11InputGrabber(Display* d) : d_(d) {}
    ~X11InputGrabber() override { x11::close_display(d_); }

    std::optional<ScreenPoint> pointer_position() override {
        std::lock_guard lk(mu_);
        Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(d_, DefaultRootWindow(d_), &root, &child, &rx, &ry, &wx, &wy, &mask)) return std::nullopt;
        return ScreenPoint{rx, ry};
    }

    Result<std::unique_ptr<InputHold>> hold() override {
        auto d = x11::open_display("the pointer and keyboard");
        if (!d) return std::unexpected(d.error());
        auto h = std::make_unique<X11Hold>(*d);
        if (Status s = h->start(); !s) return std::unexpected(s.error());
        return h;
    }

private:
    std::mutex mu_;
    Display* d_;
};

}  // namespace

Result<std::shared_ptr<InputGrabber>> open_input_grabber() {
    auto d = x11::open_display("the pointer and keyboard");
    if (!d) return std::unexpected(d.error());
    return std::make_shared<X11InputGrabber>(*d);
}

}  // namespace zorvik::platform
