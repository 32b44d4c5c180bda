// The desktop's windows as the window manager of the test display shows them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "zorvik/platform/desktop_windows.h"
#include "zorvik/test_support/slow.h"
#include "zorvik/test_support/test_window.h"

using namespace zorvik;
using namespace std::chrono_literals;

namespace {

std::uint64_t foreground_handle(platform::DesktopWindows& windows) {
    const auto fg = windows.foreground_window();
    return fg ? fg->handle : 0;
}

TEST(DesktopWindowsX11, ReadsTheActiveWindowAndGivesTheForegroundBack) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY";
    auto windows = platform::system_desktop_windows();
    test_support::TestWindow first("Desktop windows — first");
    ASSERT_TRUE(first.wait_ready()) << "the test window did not get the focus";
    const auto fg = windows->foreground_window();
    ASSERT_TRUE(fg);
    EXPECT_EQ(fg->title, "Desktop windows — first");
    EXPECT_EQ(fg->pid, static_cast<std::uint32_t>(first.pid()));

    const auto place = windows->window_place(fg->handle);
    ASSERT_TRUE(place) << place.error().message();
    EXPECT_TRUE(place->viewable);
    EXPECT_GT(place->width, 0);
    EXPECT_GT(place->height, 0);

    // A second window takes the foreground; the first is asked back, as the shell's guard does.
    test_support::TestWindow second("Desktop windows — second");
    ASSERT_TRUE(second.wait_ready());
    ASSERT_TRUE(test_support::eventually([&] { return foreground_handle(*windows) != fg->handle; }, 10s));
    windows->activate_window(fg->handle);
    EXPECT_TRUE(test_support::eventually([&] { return foreground_handle(*windows) == fg->handle; }, 10s));
}

TEST(DesktopWindowsX11, AWindowThatIsGoneIsAnErrorNotACrash) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY";
    const auto place = platform::system_desktop_windows()->window_place(0x1);
    ASSERT_FALSE(place);
    EXPECT_EQ(place.error().message(), "no such window");
}

}  // namespace
