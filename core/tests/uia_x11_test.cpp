// Focus context and typing against a real window on the test display.
#include "uia/uia.h"

#include <gtest/gtest.h>

#include "../../platform/tests/support/window_fixture.h"

using namespace zorvik;

namespace {

TEST(FocusX11, ReadsTheTestWindowsTitleAndProcess) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY";
    test_support::TestWindow win("Dictating into — the test window ✓");
    ASSERT_TRUE(win.wait_ready()) << "the test window did not get the focus";
    auto uia = uia_instance();
    ASSERT_TRUE(uia) << uia.error().display();
    const auto ctx = focus_context(**uia);
    EXPECT_EQ(ctx.window_title, "Dictating into — the test window ✓");
    EXPECT_EQ(ctx.process, "zorvik-test-window");
}

TEST(TypeTextX11, TypesIntoTheFocusedWindow) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY";
    test_support::TestWindow win("Typing target");
    ASSERT_TRUE(win.wait_ready()) << "the test window did not get the focus";
    auto input = platform::open_input();
    ASSERT_TRUE(input) << input.error().display();
    const std::string text = "Hello, wörld — ✓ 😀 {x}\tend";
    ASSERT_TRUE(type_text_default(**input, text));
    EXPECT_EQ(win.wait_text(text), text);
}

}  // namespace
