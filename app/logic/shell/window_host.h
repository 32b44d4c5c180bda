#pragma once
// Window operations by label, as the shell logic needs them. The GTK layer implements this
// (every operation ends up on the main thread; calls from other threads are posted there and
// not waited for unless said). Tests use FakeWindowHost.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "zorvik/common/result.h"

namespace zorvik::shell {

// Physical screen pixels.
struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
    bool contains(Point p) const { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// What a window is created with. Sizes are logical pixels.
struct WindowSpec {
    std::string label;
    std::string page;  // "index.html#dictadd": the bundle's page and fragment
    std::string title;
    double width = 800;
    double height = 600;
    bool visible = true;
    bool decorations = true;
    bool shadow = true;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool resizable = true;
    bool minimizable = true;
    bool maximizable = true;
    bool transparent = false;
    bool focused = true;  // takes the keyboard focus when shown
};

class WindowHost {
public:
    virtual ~WindowHost() = default;

    // Whether a window with this label exists (created and not destroyed).
    virtual bool exists(std::string_view label) = 0;
    // The native handle of the window (X11 window id), when it has one yet.
    virtual std::optional<std::uint64_t> native_handle(std::string_view label) = 0;
    // Creates a window; waits for the outcome. Refuses a label that is already taken.
    virtual Status create(const WindowSpec& spec) = 0;
    // Requests carried out on the main thread; an error when the window does not exist.
    virtual Status show(std::string_view label) = 0;
    virtual Status hide(std::string_view label) = 0;
    virtual Status focus(std::string_view label) = 0;
    // Moves the window's top-left corner to a physical screen position.
    virtual Status move_to(std::string_view label, Point physical) = 0;
    // Whether the window exists and is shown (mapped) now.
    virtual bool visible(std::string_view label) = 0;
    // The window's outer rectangle in physical screen pixels.
    virtual std::optional<Rect> outer_rect(std::string_view label) = 0;
    // The pointer position in physical screen pixels; nothing when the system cannot tell.
    virtual std::optional<Point> pointer_position() = 0;
    // Runs `fn` on the main thread later; an error when the main thread cannot be reached.
    virtual Status post_to_main(std::function<void()> fn) = 0;
};

}  // namespace zorvik::shell
