// Paste insertion into a real window on the test display.
#include "uia/insert.h"

#include <gtest/gtest.h>

#include <thread>

#include "zorvik/test_support/slow.h"
#include "zorvik/test_support/test_window.h"

using namespace zorvik;
using namespace std::chrono_literals;

namespace {

// The real road: text the user copied elsewhere, a paste into a GTK window, and the user's
// text back on the clipboard afterwards, as another program sees it.
TEST(PasteX11, LandsInTheFocusedWindowAndRestoresTheClipboard) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY";
    if (std::system("command -v xclip >/dev/null") != 0) GTEST_SKIP() << "xclip is not installed";
    test_support::TestWindow win("Paste target");
    ASSERT_TRUE(win.wait_ready()) << "the test window did not get the focus";
    ASSERT_EQ(std::system("printf %s 'what the user copied' | xclip -selection clipboard -i >/dev/null 2>&1"), 0);
    // xclip takes the selection from a child of its own, after it has returned.
    ASSERT_TRUE(test_support::eventually(
        [] { return test_support::run_output("timeout 5 xclip -selection clipboard -o") == "what the user copied"; },
        5s, 20ms));

    auto clip = platform::open_clipboard();
    auto input = platform::open_input();
    ASSERT_TRUE(clip) << clip.error().display();
    ASSERT_TRUE(input) << input.error().display();
    uia::Inserter ins(*clip, *input);
    ASSERT_TRUE(ins.set_clipboard_and_paste("Pasted — ✓ ünïcode 😀"));
    EXPECT_EQ(win.wait_text("Pasted — ✓ ünïcode 😀"), "Pasted — ✓ ünïcode 😀");
    EXPECT_EQ(test_support::run_output("timeout 5 xclip -selection clipboard -o"), "Pasted — ✓ ünïcode 😀");

    EXPECT_TRUE(test_support::eventually([&] { return !ins.restore_pending(); }, 5s, 20ms));
    EXPECT_EQ(test_support::run_output("timeout 5 xclip -selection clipboard -o"), "what the user copied");

    // A second paste goes after the first and leaves the user's text in place again.
    ASSERT_TRUE(ins.set_clipboard_and_paste(" and more\nnext line"));
    EXPECT_EQ(win.wait_text("Pasted — ✓ ünïcode 😀 and more\\nnext line"), "Pasted — ✓ ünïcode 😀 and more\\nnext line");
    EXPECT_TRUE(test_support::eventually([&] { return !ins.restore_pending(); }, 5s, 20ms));
    EXPECT_EQ(test_support::run_output("timeout 5 xclip -selection clipboard -o"), "what the user copied");
}

}  // namespace
