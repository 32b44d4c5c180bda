// Tesseract reading rendered text from a file, from decoded PNG pixels and from an image
// another program put on the clipboard of the test display.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "zorvik/platform/clipboard.h"
#include "zorvik/platform/image_file.h"
#include "zorvik/platform/ocr.h"

namespace fs = std::filesystem;
using namespace zorvik::platform;

namespace {

class OcrTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v pango-view >/dev/null") != 0) GTEST_SKIP() << "pango-view is not installed";
        dir_ = fs::temp_directory_path() / ("zorvik-ocr-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        png_ = dir_ / "hello.png";
        const std::string cmd = "pango-view --text 'Hello OCR' --font 'DejaVu Sans 48' -q -o " + png_.string();
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        auto ocr = open_text_recognizer();
        ASSERT_TRUE(ocr) << ocr.error().display();
        ocr_ = *ocr;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string png_bytes() const {
        std::ifstream in(png_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path dir_, png_;
    std::shared_ptr<TextRecognizer> ocr_;
};

}  // namespace

TEST_F(OcrTest, ReadsTheTextOfAFileAndOfItsPixels) {
    auto from_file = ocr_->recognize_file(png_);
    ASSERT_TRUE(from_file) << from_file.error().display();
    EXPECT_EQ(*from_file, "Hello OCR");

    auto image = decode_png(png_bytes());
    ASSERT_TRUE(image) << image.error().display();
    EXPECT_EQ(image->rgba.size(), static_cast<std::size_t>(image->width) * image->height * 4);
    auto from_pixels = ocr_->recognize(*image);
    ASSERT_TRUE(from_pixels) << from_pixels.error().display();
    EXPECT_EQ(*from_pixels, "Hello OCR");
}

TEST_F(OcrTest, BlankImagesGiveNoTextAndBadInputIsRefused) {
    Image white{200, 50, std::vector<std::uint8_t>(200 * 50 * 4, 255)};
    auto blank = ocr_->recognize(white);
    ASSERT_TRUE(blank) << blank.error().display();
    EXPECT_EQ(*blank, "");

    Image short_buffer{10, 10, std::vector<std::uint8_t>(12)};
    auto refused = ocr_->recognize(short_buffer);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "the image is 12 bytes for 10x10, expected 400");

    auto missing = ocr_->recognize_file(dir_ / "none.png");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(),
              "could not open " + (dir_ / "none.png").string() + ": No such file or directory");
    std::ofstream(dir_ / "fake.png") << "not an image";
    auto unreadable = ocr_->recognize_file(dir_ / "fake.png");
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().display(),
              "could not open " + (dir_ / "fake.png").string() + ": not a readable PNG or JPEG image");

    auto not_png = decode_png("\x89PNG but not really");
    ASSERT_FALSE(not_png);
    EXPECT_TRUE(not_png.error().display().starts_with("not a readable PNG image")) << not_png.error().display();
}

TEST_F(OcrTest, ReadsAnImageCopiedByAnotherProgram) {
    if (const char* d = std::getenv("DISPLAY"); d == nullptr || *d == 0)
        GTEST_SKIP() << "no DISPLAY: the test display is not running";
    if (std::system("command -v xclip >/dev/null") != 0) GTEST_SKIP() << "xclip is not installed";
    auto clip = open_clipboard();
    ASSERT_TRUE(clip) << clip.error().display();
    // xclip serves the image from the background until the clipboard is taken again.
    const std::string cmd = "xclip -selection clipboard -t image/png -i " + png_.string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::optional<Image> image;
    for (int i = 0; i < 50 && !image; ++i) {
        auto got = (*clip)->get_image();
        ASSERT_TRUE(got) << got.error().display();
        image = *got;
        if (!image) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(image) << "no image came from the clipboard";
    auto text = ocr_->recognize(*image);
    ASSERT_TRUE(text) << text.error().display();
    EXPECT_EQ(*text, "Hello OCR");

    // Text on the clipboard is no image; taking it also ends xclip.
    ASSERT_TRUE((*clip)->set_text("just text"));
    auto none = (*clip)->get_image();
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
}
