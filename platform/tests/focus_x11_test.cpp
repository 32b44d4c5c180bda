// Focus facts of a real window on the test display.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <thread>

#include "zorvik/test_support/test_window.h"
#include "zorvik/platform/focus.h"

#include <X11/Xlib.h>  // last: its Status macro would rename ours
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

using namespace zorvik;

namespace {

// First in the file, before anything here opens a display: another module's handler still
// sees the errors of its own connections once ours is in.
TEST(FocusX11, LeavesOtherConnectionsErrorsToTheirHandler) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY";
    static bool seen = false;
    XInitThreads();
    XSetErrorHandler([](Display*, XErrorEvent*) {
        seen = true;
        return 0;
    });
    auto focus = platform::open_focus();
    ASSERT_TRUE(focus) << focus.error().display();
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XWindowAttributes at;
    XGetWindowAttributes(other, 0x1, &at);  // no such window
    XSync(other, False);
    XCloseDisplay(other);
    EXPECT_TRUE(seen);
    EXPECT_FALSE((*focus)->element_at(-5000, -5000, 10));  // our own connection still reads quietly
}

TEST(FocusX11, ForegroundWindowIsTheTestWindow) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY";
    test_support::TestWindow win("Focus probe — ünïcode ✓");
    ASSERT_TRUE(win.wait_ready()) << "the test window did not get the focus";
    auto focus = platform::open_focus();
    ASSERT_TRUE(focus) << focus.error().display();

    auto fg = (*focus)->foreground_window();
    ASSERT_TRUE(fg);
    EXPECT_EQ(fg->title, "Focus probe — ünïcode ✓");
    EXPECT_EQ(fg->pid, static_cast<std::uint32_t>(win.pid()));
    EXPECT_EQ(platform::process_image_name(fg->pid), "zorvik-test-window");

    // The window under a point inside it.
    ASSERT_EQ(
        std::system(("xdotool windowmove --sync " + std::to_string(fg->handle) + " 200 150 >/dev/null 2>&1").c_str()),
        0);
    auto el = (*focus)->element_at(260, 210, 100);
    ASSERT_TRUE(el);
    // With the accessibility bus the element is the text area inside the window.
    if ((*focus)->element_access())
        EXPECT_EQ(el->control_type, std::optional<std::int32_t>(50004));
    else
        EXPECT_EQ(el->name, std::optional<std::string>("Focus probe — ünïcode ✓"));
    EXPECT_EQ(el->pid, std::optional<std::uint32_t>(win.pid()));
    EXPECT_EQ(el->root_window, std::optional<std::uint64_t>(fg->handle));
    EXPECT_LE(el->left, 260);
    EXPECT_GT(el->right, 260);
    EXPECT_LE(el->top, 210);
    EXPECT_GT(el->bottom, 210);
}

// An overlay that lets clicks through (an empty input shape) lies over the test window: the
// window under a point is the one a click there reaches, whether the overlay is a bare window
// or one the window manager framed.
TEST(FocusX11, AClickThroughOverlayIsPassedOverForTheWindowBelow) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY";
    test_support::TestWindow win("Below the overlay");
    ASSERT_TRUE(win.wait_ready()) << "the test window did not get the focus";
    auto focus = platform::open_focus();
    ASSERT_TRUE(focus) << focus.error().display();
    auto fg = (*focus)->foreground_window();
    ASSERT_TRUE(fg);
    ASSERT_EQ(
        std::system(("xdotool windowmove --sync " + std::to_string(fg->handle) + " 200 150 >/dev/null 2>&1").c_str()),
        0);
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    for (const bool framed : {false, true}) {
        SCOPED_TRACE(framed ? "framed" : "bare");
        XSetWindowAttributes sa{};
        sa.override_redirect = framed ? False : True;
        const Window overlay = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 800, 600, 0, CopyFromParent, InputOutput,
                                             CopyFromParent, CWOverrideRedirect, &sa);
        XStoreName(d, overlay, "Click-through overlay");
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        XSetWMNormalHints(d, overlay, &hints);
        XShapeCombineRectangles(d, overlay, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
        XMapRaised(d, overlay);
        XSync(d, False);
        // Mapped and on top (the window manager frames a managed one first).
        const auto until = std::chrono::steady_clock::now() + test_support::slow(std::chrono::seconds(10));
        XWindowAttributes at{};
        while ((!XGetWindowAttributes(d, overlay, &at) || at.map_state != IsViewable) &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(at.map_state, IsViewable);
        // It covers the point, above the test window, once the window manager has placed it.
        Window child = 0;
        int ox = 0, oy = 0;
        (void)test_support::eventually(
            [&] {
                XTranslateCoordinates(d, overlay, DefaultRootWindow(d), 0, 0, &ox, &oy, &child);
                return ox <= 260 && oy <= 210;
            },
            std::chrono::seconds(10), std::chrono::milliseconds(20));
        ASSERT_TRUE(ox <= 260 && oy <= 210) << ox << "," << oy;
        EXPECT_TRUE((*focus)->click_through(overlay));
        auto el = (*focus)->element_at(260, 210, 100);
        ASSERT_TRUE(el);
        EXPECT_EQ(el->pid, std::optional<std::uint32_t>(win.pid()));
        EXPECT_EQ(el->root_window, std::optional<std::uint64_t>(fg->handle));
        XDestroyWindow(d, overlay);
        XSync(d, False);
    }
    EXPECT_FALSE((*focus)->click_through(fg->handle));
    XCloseDisplay(d);
}

TEST(ProcessImageName, NamesAnExecutableOrNothing) {
    EXPECT_EQ(platform::process_image_name(static_cast<std::uint32_t>(getpid())), "platform_focus_x11_test");
    EXPECT_EQ(platform::process_image_name(0), "");
    EXPECT_EQ(platform::process_image_name(0x7ffffff0u), "");
}

}  // namespace
