// The X11 screen grab on the test display split into two RandR monitors: the monitor list,
// pixels equal to a plain read of the root window, a managed window in the stacking list, PNG
// encoding, and the PNG offered on the clipboard as another program reads it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "zorvik/test_support/x11_monitors.h"
#undef Status

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "zorvik/platform/clipboard.h"
#include "zorvik/platform/image_file.h"
#include "zorvik/platform/screen_grab.h"
#include "zorvik/test_support/slow.h"

using namespace zorvik::platform;

namespace {

class ScreenGrabX11 : public ::testing::Test {
protected:
    void SetUp() override {
        d_ = XOpenDisplay(nullptr);
        if (d_ == nullptr) GTEST_SKIP() << "no X display";
        root_ = DefaultRootWindow(d_);
        wait_for_window_manager();
        split_.emplace(d_);
        half_ = split_->half;
        height_ = split_->height;
    }
    void TearDown() override {
        if (d_ == nullptr) return;
        if (win_ != 0) XDestroyWindow(d_, win_);
        split_.reset();
        XCloseDisplay(d_);
    }

    // The fixtures start the window manager beside the test; a window mapped before it runs
    // waits for it.
    void wait_for_window_manager() {
        const Atom check = XInternAtom(d_, "_NET_SUPPORTING_WM_CHECK", False);
        const auto deadline = std::chrono::steady_clock::now() + zorvik::test_support::slow(std::chrono::seconds(10));
        while (std::chrono::steady_clock::now() < deadline) {
            Atom type = None;
            int format = 0;
            unsigned long n = 0, after = 0;
            unsigned char* data = nullptr;
            XGetWindowProperty(d_, root_, check, 0, 1, False, AnyPropertyType, &type, &format, &n, &after, &data);
            if (data != nullptr) XFree(data);
            if (n > 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // A managed window of one colour straddling the two monitors; waits until it is drawn.
    void open_window(unsigned long rgb) {
        win_ = XCreateSimpleWindow(d_, root_, half_ - 100, 150, 200, 120, 0, 0, rgb);
        XStoreName(d_, win_, "zorvik grab probe");
        XSizeHints hints{};
        hints.flags = USPosition | PPosition;
        hints.x = half_ - 100;
        hints.y = 150;
        XSetWMNormalHints(d_, win_, &hints);
        XMapWindow(d_, win_);
        XSync(d_, False);
        const auto deadline = std::chrono::steady_clock::now() + zorvik::test_support::slow(std::chrono::seconds(5));
        while (std::chrono::steady_clock::now() < deadline) {
            XWindowAttributes a{};
            XGetWindowAttributes(d_, win_, &a);
            if (a.map_state == IsViewable) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        XClearWindow(d_, win_);
        XSync(d_, False);
        // Drawn where the window manager leaves it: its colour all over its place on the screen,
        // and that place the same over a few looks.
        std::pair<std::vector<std::uint8_t>, std::pair<int, int>> shown;
        const std::vector<std::uint8_t> pixel{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                                              static_cast<std::uint8_t>(rgb), 255};
        (void)zorvik::test_support::steady(
            shown,
            [&] {
                int x = 0, y = 0;
                Window child = 0;
                XTranslateCoordinates(d_, win_, root_, 0, 0, &x, &y, &child);
                return std::pair{plain_read(x, y, 200, 120), std::pair{x, y}};
            },
            [&](const auto& look) {
                for (std::size_t i = 0; i < look.first.size(); i += 4)
                    if (!std::equal(pixel.begin(), pixel.end(), look.first.begin() + static_cast<std::ptrdiff_t>(i)))
                        return false;
                return true;
            },
            std::chrono::seconds(10));
    }

    // The root's pixels over a rectangle, read pixel by pixel.
    std::vector<std::uint8_t> plain_read(int x, int y, int w, int h) {
        XImage* img = XGetImage(d_, root_, x, y, w, h, AllPlanes, ZPixmap);
        std::vector<std::uint8_t> out;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                unsigned long p = XGetPixel(img, i, j);
                out.insert(out.end(), {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                                       static_cast<std::uint8_t>(p), 255});
            }
        XDestroyImage(img);
        return out;
    }

    Display* d_ = nullptr;
    std::optional<zorvik::test_support::SplitMonitors> split_;
    Window root_ = 0;
    Window win_ = 0;
    int half_ = 0;
    int height_ = 0;
};

TEST_F(ScreenGrabX11, ReadsEachMonitorAsTheRootShowsIt) {
    open_window(0x3366cc);
    auto grab = system_screen_grab();
    auto mons = grab->monitors();
    ASSERT_TRUE(mons) << mons.error().display();
    ASSERT_EQ(mons->size(), 2u);
    std::sort(mons->begin(), mons->end(), [](auto& a, auto& b) { return a.x < b.x; });
    EXPECT_EQ((*mons)[0].x, 0);
    EXPECT_EQ((*mons)[1].x, half_);
    EXPECT_TRUE((*mons)[0].primary);
    EXPECT_FALSE((*mons)[1].primary);
    EXPECT_NE((*mons)[0].id, (*mons)[1].id);
    for (const auto& m : *mons) {
        EXPECT_EQ(m.width, static_cast<std::uint32_t>(half_));
        EXPECT_EQ(m.height, static_cast<std::uint32_t>(height_));
        auto img = grab->capture(m);
        ASSERT_TRUE(img) << img.error().display();
        ASSERT_EQ(img->width, half_);
        EXPECT_TRUE(img->rgba == plain_read(m.x, m.y, half_, height_)) << "monitor at " << m.x;
    }
    // The window's colour is where the window is, on both sides of the seam.
    auto right = grab->capture((*mons)[1]);
    const std::size_t at = (static_cast<std::size_t>(200) * half_ + 20) * 4;
    EXPECT_EQ(right->rgba[at], 0x33);
    EXPECT_EQ(right->rgba[at + 1], 0x66);
    EXPECT_EQ(right->rgba[at + 2], 0xcc);

    auto windows = grab->windows();
    auto it = std::find_if(windows.begin(), windows.end(), [](auto& w) { return w.title == "zorvik grab probe"; });
    ASSERT_NE(it, windows.end());
    int wx = 0, wy = 0;
    Window child = 0;
    XTranslateCoordinates(d_, win_, root_, 0, 0, &wx, &wy, &child);
    // The listed bounds hold the client area (and the frame around it).
    EXPECT_LE(it->x, wx);
    EXPECT_LE(it->y, wy);
    EXPECT_GE(it->x + it->w, wx + 200);
    EXPECT_GE(it->y + it->h, wy + 120);
    EXPECT_TRUE(it->visible);
    EXPECT_FALSE(it->minimised);
    EXPECT_FALSE(it->tool);
    EXPECT_EQ(it, windows.begin()) << "the newest window is the topmost";
}

TEST_F(ScreenGrabX11, EncodedFramesDecodeToTheSamePixelsAndReachOtherProgramsByClipboard) {
    auto grab = system_screen_grab();
    auto mons = grab->monitors();
    ASSERT_TRUE(mons);
    auto img = grab->capture(mons->front());
    ASSERT_TRUE(img);
    auto png = encode_png(*img);
    ASSERT_TRUE(png) << png.error().display();
    auto back = decode_png(*png);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->rgba == img->rgba);
    EXPECT_FALSE(encode_png(Image{2, 2, {1, 2, 3}}));

    auto clip = open_clipboard();
    ASSERT_TRUE(clip) << clip.error().display();
    ClipboardSnapshot snap;
    snap.formats.push_back(ClipboardFormat{"image/png", "image/png", 8, *png});
    ASSERT_TRUE((*clip)->restore(snap));
    FILE* p = popen("xclip -selection clipboard -t image/png -o", "r");
    ASSERT_NE(p, nullptr);
    std::string read;
    char buf[65536];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) read.append(buf, n);
    EXPECT_EQ(pclose(p), 0);
    EXPECT_TRUE(read == *png) << read.size() << " bytes read back of " << png->size();
}

}  // namespace
