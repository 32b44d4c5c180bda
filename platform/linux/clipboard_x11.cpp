// The CLIPBOARD selection. X11 has no clipboard store: whoever owns the selection serves
// it, so one thread owns a hidden window, answers other programs' requests while this
// process holds the clipboard (a text of ours, or every form of a snapshot put back), and
// runs every get and set so the display is used by one thread only.
#include "x11_util.h"  // first: it tames Xlib's macros

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "clipboard_forms.h"
#include "zorvik/platform/clipboard.h"
#include "zorvik/platform/image_file.h"

namespace zorvik::platform {
namespace {

// Forms larger than this go to readers in pieces of this size (the INCR protocol).
constexpr std::size_t kPiece = 256 * 1024;
// A reader that takes no piece for this long has gone away.
constexpr std::chrono::seconds kPieceReaderGone{10};

class X11Clipboard final : public Clipboard {
public:
    static Result<std::shared_ptr<Clipboard>> open(std::size_t snapshot_limit) {
        auto d = x11::open_display("the clipboard");
        if (!d) return std::unexpected(d.error());
        auto c = std::shared_ptr<X11Clipboard>(new X11Clipboard(*d, snapshot_limit));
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
            if (ours_now()) return served_->text();
            return x11::read_selection_text(d_, win_, clipboard_, clipboard_read_timeout);
        });
    }

    Result<std::optional<Image>> get_image() override {
        auto png = call<Result<std::optional<std::string>>>([this]() -> Result<std::optional<std::string>> {
            if (ours_now()) {
                const auto* png = served_->find("image/png");
                return png ? std::optional<std::string>(png->bytes) : std::nullopt;
            }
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
            return take(std::make_shared<const ClipboardSnapshot>(text_snapshot(copy)));
        });
    }

    Result<std::optional<ClipboardSnapshot>> snapshot() override {
        return call<Result<std::optional<ClipboardSnapshot>>>([this] { return read_snapshot(); });
    }

    Result<std::uint64_t> restore(const ClipboardSnapshot& saved) override {
        auto content = std::make_shared<const ClipboardSnapshot>(saved);
        return call<Result<std::uint64_t>>([this, &content] { return take(content); });
    }

    bool holds(std::uint64_t mark) override {
        return call<bool>(
            [this, mark] { return owned_ && generation_ == mark && XGetSelectionOwner(d_, clipboard_) == win_; });
    }

private:
    struct Outgoing {
        Window requestor;
        Atom prop;
        std::shared_ptr<const ClipboardSnapshot> content;  // kept for the transfer even if replaced
        std::size_t form;
        std::size_t offset;
        Atom type;
        std::chrono::steady_clock::time_point last;
    };

    X11Clipboard(Display* d, std::size_t snapshot_limit) : d_(d), snapshot_limit_(snapshot_limit) {
        win_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), -10, -10, 1, 1, 0, 0, 0);
        XSelectInput(d_, win_, PropertyChangeMask);
        clipboard_ = XInternAtom(d_, "CLIPBOARD", False);
        targets_ = XInternAtom(d_, "TARGETS", False);
        text_atom_ = XInternAtom(d_, "TEXT", False);
        timestamp_ = XInternAtom(d_, "TIMESTAMP", False);
        stamp_prop_ = XInternAtom(d_, "ZORVIK_STAMP", False);
        incr_ = XInternAtom(d_, "INCR", False);
        snapshot_prop_ = XInternAtom(d_, "ZORVIK_SNAPSHOT", False);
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

    bool ours_now() { return owned_ && served_ && XGetSelectionOwner(d_, clipboard_) == win_; }

    // Takes the clipboard to serve `content`; the mark of this write.
    Result<std::uint64_t> take(std::shared_ptr<const ClipboardSnapshot> content) {
        const Time t = server_time();
        XSetSelectionOwner(d_, clipboard_, win_, t);
        if (XGetSelectionOwner(d_, clipboard_) != win_) return fail("another program kept the clipboard");
        served_ = std::move(content);
        owned_ = true;
        owned_since_ = t;
        return ++generation_;
    }

    Result<std::optional<ClipboardSnapshot>> read_snapshot() {
        using Snap = std::optional<ClipboardSnapshot>;
        if (ours_now()) return served_->formats.empty() ? Snap{} : Snap(*served_);
        if (XGetSelectionOwner(d_, clipboard_) == None) return Snap{};
        // A window of its own: a transfer given up half-way must not spill into later reads.
        const Window requestor = XCreateSimpleWindow(d_, DefaultRootWindow(d_), -10, -10, 1, 1, 0, 0, 0);
        XSelectInput(d_, requestor, PropertyChangeMask);
        auto snap = read_snapshot_into(requestor);
        XDestroyWindow(d_, requestor);
        XFlush(d_);
        return snap;
    }

    Result<std::optional<ClipboardSnapshot>> read_snapshot_into(Window requestor) {
        using Snap = std::optional<ClipboardSnapshot>;
        const auto deadline = std::chrono::steady_clock::now() + clipboard_snapshot_budget;
        bool too_large = false;
        auto offered = x11::read_selection_data(d_, requestor, clipboard_, targets_, snapshot_prop_,
                                                clipboard_read_timeout, snapshot_limit_, &too_large);
        if (!offered) return std::unexpected(offered.error());
        auto text_only = [&](bool large) -> Result<Snap> {
            auto text = x11::read_selection_text(d_, requestor, clipboard_, clipboard_read_timeout);
            if (!text) return std::unexpected(text.error());
            if (!*text && !large) return Snap{};
            ClipboardSnapshot s = *text ? text_snapshot(**text) : ClipboardSnapshot{};
            s.too_large = large;
            return Snap(std::move(s));
        };
        // An owner that cannot say what it offers is asked for its text.
        if (!*offered || (*offered)->type != XA_ATOM || (*offered)->format != 32) return text_only(too_large);
        const std::string& raw = (*offered)->bytes;
        std::vector<Atom> atoms(raw.size() / sizeof(long));
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            long a = 0;
            std::memcpy(&a, raw.data() + i * sizeof(long), sizeof a);
            atoms[i] = static_cast<Atom>(a);
        }
        std::vector<std::string> names;
        for (Atom a : atoms) {
            x11::ErrorTrap trap(d_);
            char* n = a == None ? nullptr : XGetAtomName(d_, a);
            const bool bad = trap.failed();
            if (n != nullptr) {
                if (!bad) names.emplace_back(n);
                XFree(n);
            }
        }
        ClipboardSnapshot snap;
        std::size_t total = 0;
        for (const std::string& name : clipboard_forms_to_read(names)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            const auto wait = is_clipboard_text_form(name) ? clipboard_read_timeout : clipboard_image_timeout;
            auto got =
                x11::read_selection_data(d_, requestor, clipboard_, XInternAtom(d_, name.c_str(), False),
                                         snapshot_prop_, std::min(wait, left), snapshot_limit_ - total, &too_large);
            if (too_large) return text_only(true);
            if (!got) break;  // an owner that stalls on one form would stall on the next
            if (!*got || (*got)->type == None) continue;
            const int unit = (*got)->format;
            if (unit != 8 && unit != 16 && unit != 32) continue;
            char* type_name = XGetAtomName(d_, (*got)->type);
            if (type_name == nullptr) continue;
            ClipboardFormat f{name, type_name, unit, items_from_xlib((*got)->bytes, unit)};
            XFree(type_name);
            total += f.bytes.size();
            snap.formats.push_back(std::move(f));
        }
        if (snap.formats.empty()) return Snap{};
        return Snap(std::move(snap));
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
            if (!outgoing_.empty()) drop_stalled_transfers();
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
        } else if (ev.type == PropertyNotify && ev.xproperty.state == PropertyDelete) {
            next_piece(ev.xproperty.window, ev.xproperty.atom);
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
        if (ours) reply.property = serve(rq.requestor, prop, rq.target) ? prop : None;
        x11::ErrorTrap trap(d_);
        XSendEvent(d_, rq.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        trap.failed();  // a requestor that went away is no concern of ours
    }

    // Writes the answer for `target` into the requestor's property; false when we do not offer it.
    bool serve(Window requestor, Atom prop, Atom target) {
        const auto& forms = served_->formats;
        const ClipboardFormat* utf8 = served_->find("UTF8_STRING");
        if (target == targets_) {
            std::vector<Atom> list{targets_, timestamp_};
            for (const auto& f : forms) list.push_back(XInternAtom(d_, f.name.c_str(), False));
            // Text we offer as UTF-8 is offered as TEXT too.
            if (utf8 && !served_->find("TEXT")) list.push_back(text_atom_);
            XChangeProperty(d_, requestor, prop, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
            return true;
        }
        if (target == timestamp_) {
            const long t = static_cast<long>(owned_since_);
            XChangeProperty(d_, requestor, prop, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&t), 1);
            return true;
        }
        char* name = XGetAtomName(d_, target);
        if (name == nullptr) return false;
        const std::string wanted(name);
        XFree(name);
        std::size_t index = forms.size();
        for (std::size_t i = 0; i < forms.size(); ++i)
            if (forms[i].name == wanted) index = i;
        if (index == forms.size() && target == text_atom_ && utf8)
            index = static_cast<std::size_t>(utf8 - forms.data());
        if (index == forms.size()) return false;
        const ClipboardFormat& f = forms[index];
        const Atom type = XInternAtom(d_, f.type.c_str(), False);
        if (f.bytes.size() <= kPiece) {
            const std::string items = items_to_xlib(f.bytes, f.unit);
            XChangeProperty(d_, requestor, prop, type, f.unit, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(items.data()),
                            static_cast<int>(f.bytes.size() / static_cast<std::size_t>(f.unit / 8)));
            return true;
        }
        // Large: announce the size; each time the reader deletes the property it gets the next
        // piece, and an empty one ends the transfer.
        x11::ErrorTrap trap(d_);
        XSelectInput(d_, requestor, PropertyChangeMask);
        const long size = static_cast<long>(f.bytes.size());
        XChangeProperty(d_, requestor, prop, incr_, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&size),
                        1);
        if (trap.failed()) return false;
        outgoing_.push_back({requestor, prop, served_, index, 0, type, std::chrono::steady_clock::now()});
        return true;
    }

    void next_piece(Window requestor, Atom prop) {
        auto it = std::find_if(outgoing_.begin(), outgoing_.end(),
                               [&](const Outgoing& o) { return o.requestor == requestor && o.prop == prop; });
        if (it == outgoing_.end()) return;
        const ClipboardFormat& f = it->content->formats[it->form];
        const std::size_t item = static_cast<std::size_t>(f.unit / 8);
        const std::size_t n = std::min(kPiece, f.bytes.size() - it->offset) / item * item;
        x11::ErrorTrap trap(d_);
        const std::string items = items_to_xlib(std::string_view(f.bytes).substr(it->offset, n), f.unit);
        XChangeProperty(d_, requestor, prop, it->type, f.unit, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(n / item));
        it->offset += n;
        it->last = std::chrono::steady_clock::now();
        // The empty piece has gone out: done. A reader that vanished ends it too.
        if (n == 0 || trap.failed()) end_transfer(it);
    }

    void end_transfer(std::vector<Outgoing>::iterator it) {
        const Window requestor = it->requestor;
        outgoing_.erase(it);
        const bool more = std::any_of(outgoing_.begin(), outgoing_.end(),
                                      [&](const Outgoing& o) { return o.requestor == requestor; });
        if (!more) {
            x11::ErrorTrap trap(d_);
            XSelectInput(d_, requestor, NoEventMask);
            trap.failed();
        }
    }

    void drop_stalled_transfers() {
        const auto now = std::chrono::steady_clock::now();
        for (auto it = outgoing_.begin(); it != outgoing_.end();) {
            if (now - it->last > kPieceReaderGone) {
                end_transfer(it);
                it = outgoing_.begin();
            } else {
                ++it;
            }
        }
    }

    Display* d_;
    Window win_ = 0;
    Atom clipboard_ = 0, targets_ = 0, text_atom_ = 0, timestamp_ = 0, stamp_prop_ = 0, incr_ = 0, snapshot_prop_ = 0;
    std::size_t max_bytes_ = 0;
    const std::size_t snapshot_limit_;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mu_;
    std::deque<std::function<void()>> jobs_;
    // Owned by the thread.
    std::shared_ptr<const ClipboardSnapshot> served_;
    std::vector<Outgoing> outgoing_;
    bool owned_ = false;
    Time owned_since_ = 0;
    std::uint64_t generation_ = 0;
};

}  // namespace

Result<std::shared_ptr<Clipboard>> open_clipboard(std::size_t snapshot_limit) {
    return X11Clipboard::open(snapshot_limit);
}

}  // namespace zorvik::platform
