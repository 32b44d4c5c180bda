// The CLIPBOARD selection. X11 has no clipboard store: whoever owns the selection serves
// it, so one thread owns a hidden window, answers other programs' requests while this
// process holds the clipboard, and runs every get and set so the display is used by one
// thread only.
#include "x11_util.h"  // first: it tames Xlib's macros

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "zorvik/platform/clipboard.h"
#include "zorvik/platform/image_file.h"

namespace zorvik::platform {
namespace {

class X11Clipboard final : public Clipboard {
public:
    static Result<std::shared_ptr<Clipboard>> open() {
        auto d = x11::open_display("the clipboard");
        if (!d) return std::unexpected(d.error());
        auto c = std::shared_ptr<X11Clipboard>(new X11Clipboard(*d));
        if (pipe2(c->wake_, O_CLOEXEC | O_NONBLOCK) != 0) return fail("could not start the clipboard thread");
        c->thread_ = std::thread([p = c.get()] { p->run(); });
        return c;
    }

    ~X11Clipboard() override {
        if (thread_.joinable()) {
            stop_ = true;
            poke();
            thread_.join();
        }
        for (int fd : wake_)
            if (fd >= 0) close(fd);
        XDestroyWindow(d_, win_);
        x11::close_display(d_);
    }

    Result<std::optional<std::string>> get_text() override {
        return call<Result<std::optional<std::string>>>([this]() -> Result<std::optional<std::string>> {
            if (XGetSelectionOwner(d_, clipboard_) == win_ && owned_) return std::optional<std::string>(text_);
            return x11::read_selection_text(d_, win_, clipboard_, clipboard_read_timeout);
        });
    }

    Result<std::optional<Image>> get_image() override {
        auto png = call<Result<std::optional<std::string>>>([this]() -> Result<std::optional<std::string>> {
            if (XGetSelectionOwner(d_, clipboard_) == win_ && owned_) return std::optional<std::string>{};
            return x11::read_selection_target(d_, win_, clipboard_, "image/png", clipboard_image_timeout);
        });
        if (!png) return std::unexpected(png.error());
        if (!*png) return std::optional<Image>{};
        auto image = decode_png(**png);
        if (!image) return std::unexpected(image.error().context("could not read the clipboard image"));
        return std::optional<Image>(std::move(*image));
    }

    Result<std::uint64_t> set_text(std::string_view text) override {
        std::string copy(text);
        return call<Result<std::uint64_t>>([this, &copy]() -> Result<std::uint64_t> {
            if (copy.size() > max_bytes_) return fail("the text is too large for the clipboard");
            const Time t = server_time();
            XSetSelectionOwner(d_, clipboard_, win_, t);
            if (XGetSelectionOwner(d_, clipboard_) != win_) return fail("another program kept the clipboard");
            text_ = std::move(copy);
            owned_ = true;
            owned_since_ = t;
            return ++generation_;
        });
    }

    bool holds(std::uint64_t mark) override {
        return call<bool>(
            [this, mark] { return owned_ && generation_ == mark && XGetSelectionOwner(d_, clipboard_) == win_; });
    }

private:
    explicit X11Clipboard(Display* d) : d_(d) {
        win_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), -10, -10, 1, 1, 0, 0, 0);
        XSelectInput(d_, win_, PropertyChangeMask);
        clipboard_ = XInternAtom(d_, "CLIPBOARD", False);
        targets_ = XInternAtom(d_, "TARGETS", False);
        utf8_ = XInternAtom(d_, "UTF8_STRING", False);
        text_atom_ = XInternAtom(d_, "TEXT", False);
        timestamp_ = XInternAtom(d_, "TIMESTAMP", False);
        stamp_prop_ = XInternAtom(d_, "ZORVIK_STAMP", False);
        long units = XExtendedMaxRequestSize(d_);
        if (units == 0) units = XMaxRequestSize(d_);
        max_bytes_ = static_cast<std::size_t>(units) * 4 - 1024;
    }

    template <typename R>
    R call(std::function<R()> job) {
        if (std::this_thread::get_id() == thread_.get_id()) return job();
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(job));
        auto fut = task->get_future();
        {
            std::lock_guard lk(mu_);
            jobs_.emplace_back([task] { (*task)(); });
        }
        poke();
        return fut.get();
    }

    void poke() {
        const char b = 1;
        [[maybe_unused]] auto n = write(wake_[1], &b, 1);
    }

    // A server time stamp, got from the PropertyNotify of an empty append.
    Time server_time() {
        XChangeProperty(d_, win_, stamp_prop_, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
        XFlush(d_);
        XEvent ev;
        while (true) {
            XWindowEvent(d_, win_, PropertyChangeMask, &ev);
            if (ev.xproperty.atom == stamp_prop_) return ev.xproperty.time;
        }
    }

    void run() {
        while (!stop_) {
            while (XPending(d_) > 0) {
                XEvent ev;
                XNextEvent(d_, &ev);
                handle(ev);
            }
            std::deque<std::function<void()>> jobs;
            {
                std::lock_guard lk(mu_);
                jobs.swap(jobs_);
            }
            for (auto& j : jobs) j();
            if (!jobs.empty()) continue;
            pollfd fds[2] = {{ConnectionNumber(d_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
            poll(fds, 2, 1000);
            if (fds[1].revents & POLLIN) {
                char buf[64];
                while (read(wake_[0], buf, sizeof buf) > 0) {}
            }
        }
    }

    void handle(const XEvent& ev) {
        if (ev.type == SelectionClear && ev.xselectionclear.selection == clipboard_) {
            owned_ = false;
        } else if (ev.type == SelectionRequest) {
            answer(ev.xselectionrequest);
        }
    }

    void answer(const XSelectionRequestEvent& rq) {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = rq.display;
        reply.requestor = rq.requestor;
        reply.selection = rq.selection;
        reply.target = rq.target;
        reply.time = rq.time;
        reply.property = None;
        // Old clients name no property: the target doubles as one.
        const Atom prop = rq.property == None ? rq.target : rq.property;
        const bool ours = owned_ && rq.selection == clipboard_ && rq.owner == win_ &&
                          (rq.time == CurrentTime || rq.time >= owned_since_);
        if (ours) {
            if (rq.target == targets_) {
                const Atom list[] = {targets_, timestamp_, utf8_, text_atom_};
                XChangeProperty(d_, rq.requestor, prop, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(list), 4);
                reply.property = prop;
            } else if (rq.target == utf8_ || rq.target == text_atom_) {
                XChangeProperty(d_, rq.requestor, prop, utf8_, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text_.data()), static_cast<int>(text_.size()));
                reply.property = prop;
            } else if (rq.target == timestamp_) {
                const long t = static_cast<long>(owned_since_);
                XChangeProperty(d_, rq.requestor, prop, XA_INTEGER, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&t), 1);
                reply.property = prop;
            }
        }
        x11::ErrorTrap trap(d_);
        XSendEvent(d_, rq.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        trap.failed();  // a requestor that went away is no concern of ours
    }

    Display* d_;
    Window win_ = 0;
    Atom clipboard_ = 0, targets_ = 0, utf8_ = 0, text_atom_ = 0, timestamp_ = 0, stamp_prop_ = 0;
    std::size_t max_bytes_ = 0;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mu_;
    std::deque<std::function<void()>> jobs_;
    // Owned by the thread.
    std::string text_;
    bool owned_ = false;
    Time owned_since_ = 0;
    std::uint64_t generation_ = 0;
};

}  // namespace

Result<std::shared_ptr<Clipboard>> open_clipboard() { return X11Clipboard::open(); }

}  // namespace zorvik::platform
