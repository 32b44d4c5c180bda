// The X11 clipboard against another real program (xclip) on the test display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "zorvik/test_support/test_window.h"
#include "zorvik/platform/clipboard.h"
#include "zorvik/test_support/env.h"

using namespace zorvik;
using zorvik::test_support::run_output;

namespace {

class ClipboardX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY";
        if (std::system("command -v xclip >/dev/null") != 0) GTEST_SKIP() << "xclip is not installed";
        auto c = platform::open_clipboard();
        ASSERT_TRUE(c) << c.error().display();
        clip = *c;
    }
    // xclip stays behind as the owner until someone else takes the clipboard.
    static void outside_copy(const std::string& text, const std::string& type = "UTF8_STRING") {
        const std::string file = ::testing::TempDir() + "zorvik-clip-in";
        std::ofstream(file, std::ios::binary) << text;
        ASSERT_EQ(std::system(("xclip -selection clipboard -t " + type + " -i " + file + " >/dev/null 2>&1").c_str()),
                  0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    static std::optional<std::string> outside_paste() {
        return run_output("timeout 5 xclip -selection clipboard -o 2>/dev/null");
    }

    std::shared_ptr<platform::Clipboard> clip;
};

TEST_F(ClipboardX11, ReadsAnotherProgramsTextAndServesItsOwn) {
    outside_copy("earlier text — with ünïcode");
    auto got = clip->get_text();
    ASSERT_TRUE(got) << got.error().display();
    EXPECT_EQ(*got, std::optional<std::string>("earlier text — with ünïcode"));

    auto mark = clip->set_text("inserted ✓\nsecond line");
    ASSERT_TRUE(mark) << mark.error().display();
    EXPECT_TRUE(clip->holds(*mark));
    EXPECT_EQ(outside_paste(), std::optional<std::string>("inserted ✓\nsecond line"));
    EXPECT_EQ(*clip->get_text(), std::optional<std::string>("inserted ✓\nsecond line"));

    // The user copies something else: the mark no longer holds.
    outside_copy("user copied later");
    EXPECT_FALSE(clip->holds(*mark));
    EXPECT_EQ(*clip->get_text(), std::optional<std::string>("user copied later"));
}

TEST_F(ClipboardX11, ALaterWriteEndsAnEarlierMark) {
    auto first = clip->set_text("one");
    auto second = clip->set_text("two");
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(clip->holds(*first));
    EXPECT_TRUE(clip->holds(*second));
    EXPECT_EQ(outside_paste(), std::optional<std::string>("two"));
}

TEST_F(ClipboardX11, AnImageIsNoText) {
    outside_copy(std::string("\x89PNG\r\n\x1a\n", 8), "image/png");
    auto got = clip->get_text();
    ASSERT_TRUE(got) << got.error().display();
    EXPECT_FALSE(got->has_value());
}

TEST_F(ClipboardX11, LargeTextsTravelBothWays) {
    // Large enough that xclip hands it over in increments.
    std::string big;
    for (int i = 0; big.size() < 1'500'000; ++i) big += "line " + std::to_string(i) + " ✓\n";
    outside_copy(big);
    auto got = clip->get_text();
    ASSERT_TRUE(got) << got.error().display();
    ASSERT_TRUE(got->has_value());
    EXPECT_EQ(got->value().size(), big.size());
    EXPECT_TRUE(**got == big);

    ASSERT_TRUE(clip->set_text(big));
    auto back = outside_paste();
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == big);
}

TEST(ClipboardNoDisplay, ReportsUnavailable) {
    auto c = [] {
        const zorvik::test_support::EnvGuard no_display("DISPLAY", std::nullopt);
        return platform::open_clipboard();
    }();
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().display(), "the clipboard is not available — no X display (DISPLAY is unset)");
}

}  // namespace
