// The "ocr" step's one call against the test display's clipboard and real tesseract: the
// clipboard's picture wins, and without one the newest capture is read.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "uia/image_text.h"
#include "zorvik/platform/clipboard.h"
#include "zorvik/test_support/env.h"

namespace fs = std::filesystem;
using namespace zorvik;

namespace {

bool render(const std::string& text, const fs::path& png) {
    const std::string cmd =
        "pango-view --text '" + text + "' --font 'DejaVu Sans 48' -q -o '" + png.string() + "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}

}  // namespace

TEST(ImageTextX11, ReadsTheClipboardPictureElseTheNewestCapture) {
    if (const char* d = std::getenv("DISPLAY"); d == nullptr || *d == 0) GTEST_SKIP() << "no DISPLAY";
    if (std::system("command -v pango-view >/dev/null && command -v xclip >/dev/null") != 0)
        GTEST_SKIP() << "pango-view or xclip is not installed";
    auto clip = platform::open_clipboard();
    ASSERT_TRUE(clip) << clip.error().display();
    test_support::TempDir captures("captures");
    test_support::TempDir elsewhere("pictures");

    // Text on the clipboard is no picture: the folder decides, and an empty one is refused.
    ASSERT_TRUE((*clip)->set_text("only text"));
    auto none = uia::ocr_text(clip->get(), captures.path());
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().display(),
              "no image to read — copy one to the clipboard, or take a screenshot first (none found in " +
                  captures.path().string() + ")");

    ASSERT_TRUE(render("Old Shot", captures.path() / "old.png"));
    fs::last_write_time(captures.path() / "old.png", fs::file_time_type::clock::now() - std::chrono::minutes(5));
    ASSERT_TRUE(render("Latest Shot", captures.path() / "new.png"));
    fs::rename(captures.path() / "new.png", captures.path() / "new.PNG");
    auto from_file = uia::ocr_text(clip->get(), captures.path());
    ASSERT_TRUE(from_file) << from_file.error().display();
    EXPECT_EQ(*from_file, "Latest Shot");

    // Another program copies a picture: it is read instead of the captures.
    ASSERT_TRUE(render("Copied Words", elsewhere.path() / "copied.png"));
    const std::string copy =
        "xclip -selection clipboard -t image/png -i '" + (elsewhere.path() / "copied.png").string() + "'";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    Result<std::string> from_clipboard = std::string();
    // xclip takes the clipboard from the background; until it does the capture is still read.
    for (int i = 0; i < 50; ++i) {
        from_clipboard = uia::ocr_text(clip->get(), captures.path());
        if (!from_clipboard || *from_clipboard != "Latest Shot") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(from_clipboard) << from_clipboard.error().display();
    EXPECT_EQ(*from_clipboard, "Copied Words");

    // A blank picture has no text.
    fs::remove(captures.path() / "old.png");
    fs::remove(captures.path() / "new.PNG");
    ASSERT_TRUE((*clip)->set_text("only text again"));  // also ends xclip
    ASSERT_TRUE(render(" ", captures.path() / "blank.png"));
    auto blank = uia::ocr_text(clip->get(), captures.path());
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().display(), "no text was found in the image");

    // Without a desktop only the folder is looked at.
    fs::last_write_time(captures.path() / "blank.png", fs::file_time_type::clock::now() - std::chrono::minutes(1));
    ASSERT_TRUE(render("No Desktop", captures.path() / "late.png"));
    auto headless = uia::ocr_text(nullptr, captures.path());
    ASSERT_TRUE(headless) << headless.error().display();
    EXPECT_EQ(*headless, "No Desktop");
}
