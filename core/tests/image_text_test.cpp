// The palette's "ocr" step: which image is read, and what comes back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "fake_clipboard.h"
#include "fake_ocr.h"
#include "uia/image_text.h"
#include "zorvik/test_support/env.h"

namespace fs = std::filesystem;
using namespace zorvik;
using zorvik::platform::Image;

namespace {

void touch(const fs::path& p, int age_seconds) {
    std::ofstream(p) << "x";
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(age_seconds));
}

}  // namespace

TEST(ImageText, ImageFilesAreKnownByExtensionInAnyCase) {
    const std::vector<std::pair<const char*, bool>> cases{
        {"a.png", true},      {"a.PNG", true}, {"b.jpeg", true}, {"b.JpG", true}, {"c.gif", false},
        {"d.png.txt", false}, {".png", false}, {"png", false},   {"e.", false},   {"dir/f.jpg", true}};
    for (const auto& [name, want] : cases) EXPECT_EQ(uia::is_image_file(name), want) << name;
}

TEST(ImageText, TheNewestImageInTheFolderIsChosen) {
    test_support::TempDir dir("captures");
    EXPECT_FALSE(uia::newest_image_in(dir.path()));
    touch(dir.path() / "a.PNG", 100);
    touch(dir.path() / "b.jpeg", 10);
    touch(dir.path() / "c.gif", 0);
    touch(dir.path() / "d.png.txt", 0);
    EXPECT_EQ(uia::newest_image_in(dir.path()), dir.path() / "b.jpeg");
    EXPECT_FALSE(uia::newest_image_in(dir.path() / "missing"));
}

TEST(ImageText, TheClipboardImageWinsAndAnEmptyOneCountsAsNone) {
    test_support::TempDir dir("captures");
    touch(dir.path() / "shot.png", 5);
    platform::fake::FakeClipboard clip;
    clip.image = Image{2, 1, std::vector<std::uint8_t>(8, 0)};
    auto got = uia::read_clipboard_image(&clip, dir.path());
    ASSERT_TRUE(got);
    ASSERT_TRUE(std::holds_alternative<uia::ClipboardBitmap>(*got));

    clip.image = Image{0, 1, {}};
    got = uia::read_clipboard_image(&clip, dir.path());
    ASSERT_TRUE(got);
    EXPECT_EQ(std::get<uia::ClipboardImageFile>(*got).path, dir.path() / "shot.png");

    clip.fail_reads = true;  // an unreadable clipboard falls back the same way
    EXPECT_TRUE(uia::read_clipboard_image(&clip, dir.path()));

    fs::remove(dir.path() / "shot.png");
    got = uia::read_clipboard_image(&clip, dir.path());
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().display(),
              "no image to read — copy one to the clipboard, or take a screenshot first (none found in " +
                  dir.path().string() + ")");
}

TEST(ImageText, TextIsTrimmedAndEmptyOrMisshapenImagesAreRefused) {
    platform::fake::FakeTextRecognizer ocr;
    const uia::ClipboardImage bitmap = uia::ClipboardBitmap{Image{2, 1, std::vector<std::uint8_t>(8, 0)}};
    ocr.text = "  first line\nsecond line \n";
    auto t = uia::image_text(ocr, bitmap);
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, "first line\nsecond line");

    ocr.text = " \n\t ";
    t = uia::image_text(ocr, uia::ClipboardImageFile{"x.png"});
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error().display(), "no text was found in the image");
    EXPECT_EQ(ocr.last_path, fs::path("x.png"));

    const int before = ocr.calls;
    t = uia::image_text(ocr, uia::ClipboardBitmap{Image{3, 2, std::vector<std::uint8_t>(20)}});
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error().display(), "clipboard image is 20 bytes for 3x2, expected 24");
    EXPECT_EQ(ocr.calls, before);

    ocr.error = "OCR did not complete";
    EXPECT_EQ(uia::image_text(ocr, bitmap).error().display(), "OCR did not complete");
}
