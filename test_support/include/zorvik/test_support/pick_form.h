#pragma once
// The GTK test window's form (a button and an entry) on the test display: where its widgets
// are, a pointer moved to them as a real mouse moves, and whether the desktop is free.
#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "zorvik/test_support/slow.h"
#include "zorvik/test_support/test_window.h"

// Last: Xlib's macros (None, Status) clash with names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#undef Status

namespace zorvik::test_support {

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};

// The form's lines, in whatever order a loaded machine prints them: ready (it has the
// focus), and where the button and the entry are.
struct Form {
    bool ready = false;
    Box button, entry;
};

inline Form read_form(TestWindow& win, bool want_ready = true) {
    Form f;
    f.ready = !want_ready;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((!f.ready || f.button.w == 0 || f.entry.w == 0) && std::chrono::steady_clock::now() < deadline) {
        const std::string line = win.next_line(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
        std::istringstream in(line.substr(line.find(':') + 1));
        if (line == "ready") f.ready = true;
        if (line.starts_with("button:")) in >> f.button.x >> f.button.y >> f.button.w >> f.button.h;
        if (line.starts_with("entry:")) in >> f.entry.x >> f.entry.y >> f.entry.w >> f.entry.h;
    }
    return f;
}

inline bool same_box(const Box& a, const Box& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

// Where the form's widgets are once the window manager is done with the window: asked again
// until two answers in a row agree (bounded), since it may still move the window after a
// command returns.
inline Form settled_form(TestWindow& win) {
    Form last;
    for (int asked = 0; asked < 50; ++asked) {
        win.send("place");
        const Form now = read_form(win, false);
        if (same_box(now.button, last.button) && same_box(now.entry, last.entry) && now.button.w > 0) return now;
        last = now;
    }
    return last;
}

// The form once its window titled `title` has the focus and the window manager is done
// placing it: `ready` says whether it got the focus at all.
inline Form place_form(TestWindow& win, const std::string& title) {
    const Form first = read_form(win);
    if (!first.ready) return first;
    (void)activate_window_named(title);
    Form placed = settled_form(win);
    placed.ready = true;
    return placed;
}

// Whether a client of its own could take the pointer and the keyboard right now.
inline bool another_client_can_grab() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    const Window root = DefaultRootWindow(d);
    const bool pointer = XGrabPointer(d, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                                      CurrentTime) == GrabSuccess;
    const bool keyboard = XGrabKeyboard(d, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    XUngrabPointer(d, CurrentTime);
    XUngrabKeyboard(d, CurrentTime);
    XCloseDisplay(d);
    return pointer && keyboard;
}

// To the middle of `b`, as a real mouse moves: through the input devices (xdotool's
// mousemove warps, which the hooks never see as motion).
inline void move_pointer(const Box& b) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    XTestFakeMotionEvent(d, -1, b.x + b.w / 2, b.y + b.h / 2, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
}

// Does `act` until `seen` holds (each `seen` may wait a little itself), for a bounded time: the
// hooks and the hold of a pick see input only once their loops run, and nothing says when that is.
inline bool act_until(const std::function<void()>& act, const std::function<bool()>& seen,
                      std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    return eventually(
        [&] {
            act();
            return seen();
        },
        bound, std::chrono::milliseconds(0));
}

// Moves the pointer onto `b` until `seen` holds: each move lands a pixel from the last, so every
// one is a motion.
inline bool hover_until(const Box& b, const std::function<bool()>& seen,
                        std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    int moves = 0;
    return act_until([&] { move_pointer(Box{b.x + (moves++ % 2), b.y, b.w, b.h}); }, seen, bound);
}

// Holds within a stretched bound: the pick's hold has taken the pointer and keyboard.
inline bool desktop_held() {
    return eventually([] { return !another_client_can_grab(); }, std::chrono::seconds(10),
                      std::chrono::milliseconds(50));
}

}  // namespace zorvik::test_support
