// Focus facts from X11 window properties and /proc, and the controls inside windows from
// the accessibility bus when the desktop has one. Without it the focused element, its name
// and value stay unknown, the element under a point is its window, and the selection is
// the PRIMARY selection, which X11 programs set to the text being selected.
#include <X11/Xlib.h>
#include "x11_util.h"  // it tames Xlib's macros

#include <unistd.h>

#include <array>
#include <climits>

#include "zorvik/common/text.h"
#include "zorvik/platform/accessibility.h"
#include "zorvik/platform/focus.h"

namespace zorvik::platform {
namespace {

constexpr std::int32_t control_type_window = 50032;
constexpr std::chrono::milliseconds selection_timeout{300};
constexpr std::chrono::milliseconds element_budget{400};
// The whole value of the focused element; more than this is cut.
constexpr std::size_t value_chars = 200000;

class X11Focus final : public Focus {
public:
    X11Focus(Display* d, Result<std::shared_ptr<Accessibility>> access) : d_(d) {
        if (access)
            access_ = std::move(*access);
        else
            access_error_ = access.error();
        win_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), -10, -10, 1, 1, 0, 0, 0);
        XSelectInput(d_, win_, PropertyChangeMask);
    }
    ~X11Focus() override {
        XDestroyWindow(d_, win_);
        x11::close_display(d_);
    }

    std::optional<ForegroundWindow> foreground_window() override {
        x11::ErrorTrap trap(d_);
        Window w = active_window();
        if (w == 0) return std::nullopt;
        ForegroundWindow f;
        f.handle = w;
        f.title = x11::window_title(d_, w);
        f.pid = x11::window_pid(d_, w);
        if (trap.failed() && f.title.empty() && f.pid == 0) return std::nullopt;
        return f;
    }

    Status element_access() override {
        if (access_error_) return std::unexpected(*access_error_);
        return {};
    }

    std::optional<FocusedElement> focused_element() override {
        // Details for the character before the caret; one character of text is enough.
        const auto e = focused_control(true, 1);
        if (!e) return std::nullopt;
        FocusedElement f;
        f.name = e->name;
        f.control_type = e->control_type;
        if (e->pid != 0) f.pid = e->pid;
        f.secret = e->secret;
        f.before_caret = e->before_caret;
        return f;
    }

    std::optional<std::string> focused_value() override {
        const auto e = focused_control(true, value_chars);
        if (!e) return std::nullopt;
        return e->text;
    }

    std::optional<std::vector<std::string>> selection(std::size_t max_len) override {
        if (access_) {
            const auto e = focused_control(true, max_len);
            if (e && e->secret) return std::nullopt;
            if (e && e->selection && !e->selection->empty()) return e->selection;
        }
        auto text = x11::read_selection_text(d_, win_, XA_PRIMARY, selection_timeout);
        if (!text || !*text) return std::nullopt;
        return std::vector<std::string>{take_chars(**text, max_len)};
    }

    std::optional<PointedElement> element_at(std::int32_t x, std::int32_t y, std::size_t max_len) override {
        auto window = window_at(x, y);
        if (!access_) return window;
        ReadLimits limits;
        limits.budget = element_budget;
        limits.max_chars = max_len;
        limits.details = max_len > 0;
        const auto got = access_->at_point(x, y, limits, 0);
        if (!got || !*got || !(*got)->element.bounds) return window;
        const AccessibleElement& a = (*got)->element;
        PointedElement e;
        e.name = a.name;
        e.control_type = a.control_type;
        if (a.pid != 0) e.pid = a.pid;
        if (window) e.root_window = window->root_window;
        e.left = a.bounds->x;
        e.top = a.bounds->y;
        e.right = a.bounds->x + a.bounds->w;
        e.bottom = a.bounds->y + a.bounds->h;
        e.document_text = a.text;
        return e;
    }

    // An overlay that lets clicks through has an empty input shape.
    bool click_through(std::uint64_t window) override {
        return window != 0 && x11::clicks_pass_through(d_, static_cast<Window>(window));
    }

private:
    std::optional<AccessibleElement> focused_control(bool details, std::size_t max_chars) {
        if (!access_) return std::nullopt;
        ReadLimits limits;
        limits.budget = element_budget;
        limits.details = details;
        limits.max_chars = max_chars;
        auto got = access_->focused(limits);
        if (!got) return std::nullopt;
        return std::move(*got);
    }

    // The top-level window at the point, as the element there when nothing finer is known.
    std::optional<PointedElement> window_at(std::int32_t x, std::int32_t y) {
        x11::ErrorTrap trap(d_);
        const Window root = DefaultRootWindow(d_);
        const Window child = x11::root_child_at(d_, x, y);
        if (child == 0) return std::nullopt;
        const Window client = x11::client_window(d_, child);
        const Window target = client != 0 ? client : child;
        XWindowAttributes at{};
        if (!XGetWindowAttributes(d_, target, &at)) return std::nullopt;
        Window ignored = 0;
        int left = 0, top = 0;
        if (!XTranslateCoordinates(d_, target, root, 0, 0, &left, &top, &ignored)) return std::nullopt;
        PointedElement e;
        e.left = left;
        e.top = top;
        e.right = left + at.width;
        e.bottom = top + at.height;
        e.name = x11::window_title(d_, target);
        e.control_type = control_type_window;
        if (const auto pid = x11::window_pid(d_, target)) e.pid = pid;
        e.root_window = target;
        if (trap.failed()) return std::nullopt;
        return e;
    }

    // The window manager's active window, else the client holding the input focus.
    Window active_window() { return x11::active_window(d_); }

    Display* d_;
    Window win_ = 0;
    std::shared_ptr<Accessibility> access_;
    std::optional<Error> access_error_;
};

}  // namespace

Result<std::unique_ptr<Focus>> open_focus() {
    auto d = x11::open_display("focus context");
    if (!d) return std::unexpected(d.error());
    return std::make_unique<X11Focus>(*d, open_accessibility());
}

std::string process_image_name(std::uint32_t pid) {
    if (pid == 0) return {};
    std::array<char, PATH_MAX> buf{};
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t n = readlink(link.c_str(), buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    std::string path(buf.data(), static_cast<std::size_t>(n));
    // The kernel marks a replaced or removed executable; the name is still the one it ran as.
    constexpr std::string_view deleted = " (deleted)";
    if (path.ends_with(deleted)) path.resize(path.size() - deleted.size());
    const auto slash = path.find_last_of('/');
    return to_valid_utf8(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace zorvik::platform
