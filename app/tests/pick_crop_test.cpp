// What a completed pick keeps: the element's crop of its monitor's picture and the number of
// the reference file it is saved as.
#include <gtest/gtest.h>

#include <fstream>

#include <png.h>

#include "fake_screen_grab.h"
#include "pick/crop.h"
#include "zorvik/test_support/env.h"

using namespace zorvik::shell;
using zorvik::platform::GrabMonitor;
using zorvik::platform::Image;

namespace {
// A picture whose pixel (x, y) is (x, y, tag): a crop shows where it was cut from.
Image marked(int w, int h, std::uint8_t tag) {
    Image i;
    i.width = w;
    i.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            i.rgba.insert(i.rgba.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), tag, 255});
    return i;
}

struct Png {
    unsigned w = 0, h = 0;
    std::vector<std::uint8_t> rgba;
};
Png read_png(const std::string& file) {
    png_image pi{};
    pi.version = PNG_IMAGE_VERSION;
    Png out;
    if (!png_image_begin_read_from_file(&pi, file.c_str())) return out;
    pi.format = PNG_FORMAT_RGBA;
    out.w = pi.width;
    out.h = pi.height;
    out.rgba.resize(PNG_IMAGE_SIZE(pi));
    if (!png_image_finish_read(&pi, nullptr, out.rgba.data(), 0, nullptr)) return {};
    return out;
}
}  // namespace

TEST(PickCrop, ClampsToThePictureWithoutShorteningTheElement) {
    struct Case {
        const char* what;
        Picked e;
        std::int32_t mx, my;
        std::optional<Rect> want;
    } cases[] = {
        {"inside", {100, 50, 120, 40, "", "", ""}, 0, 0, Rect{100, 50, 120, 40}},
        {"on a monitor to the right", {2000, 50, 120, 40, "", "", ""}, 1920, 0, Rect{80, 50, 120, 40}},
        {"half out of the left edge: full width from the edge",
         {-60, 10, 120, 40, "", "", ""},
         0,
         0,
         Rect{0, 10, 120, 40}},
        {"cut at the right edge", {1900, 10, 120, 40, "", "", ""}, 0, 0, Rect{1900, 10, 20, 40}},
        {"cut at the bottom edge", {10, 1070, 120, 40, "", "", ""}, 0, 0, Rect{10, 1070, 120, 10}},
        {"wholly off the picture", {2000, 10, 120, 40, "", "", ""}, 0, 0, std::nullopt},
        {"no size", {10, 10, 0, 40, "", "", ""}, 0, 0, std::nullopt},
        {"negative size", {10, 10, -5, 40, "", "", ""}, 0, 0, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(element_crop(c.e, c.mx, c.my, 1920, 1080), c.want) << c.what;
}

TEST(PickCrop, TheNextReferenceNumberFollowsTheLargest) {
    zorvik::test_support::TempDir dir{"pick-crop"};
    EXPECT_EQ(next_ref_number(dir.path()), 1u);
    EXPECT_EQ(next_ref_number(dir.path() / "missing"), 1u);
    for (const char* name :
         {"ref-1.png", "ref-+7.png", "ref-x.png", "ref-99999999999.png", "ref-3.jpg", "ref-.png", "notes.md"})
        std::ofstream(dir.path() / name) << "x";
    EXPECT_EQ(next_ref_number(dir.path()), 8u);
}

// A picked element is cut from the picture of the monitor under its centre, in that monitor's
// own pixels, and saved as the session's next reference; each failure says why.
TEST(PickCrop, SavesTheElementCutFromTheMonitorUnderItsCentre) {
    zorvik::test_support::TempDir dir{"pick-save"};
    zorvik::platform::fake::FakeScreenGrab grab;
    grab.monitor_list = {GrabMonitor{1, 0, 0, 40, 20, 1, true}, GrabMonitor{2, 40, 0, 40, 20, 1, false},
                         GrabMonitor{3, 80, 0, 40, 20, 1, false}};
    grab.images[1] = marked(40, 20, 1);
    grab.images[2] = marked(40, 20, 2);
    grab.images[3] = marked(4, 4, 3);  // a picture smaller than its monitor
    const std::string assets = (dir.path() / "assets").string();
    struct Case {
        const char* what;
        Picked e;
        std::optional<std::string> assets;
        std::string want;  // the file's name, or the error
        unsigned w = 0, h = 0;
        std::uint8_t first_x = 0, first_y = 0, tag = 0;
    } cases[] = {
        {"on the second monitor", {50, 5, 10, 4, "OK", "button", ""}, assets, "ref-1.png", 10, 4, 10, 5, 2},
        {"half left of the second monitor: its full width from the edge",
         {35, 5, 10, 4, "", "", ""},
         assets,
         "ref-2.png",
         10,
         4,
         0,
         5,
         2},
        {"cut at the first monitor's right edge", {30, 0, 12, 2, "", "", ""}, assets, "ref-3.png", 10, 2, 30, 0, 1},
        {"centre on a monitor, rectangle off its picture",
         {90, 8, 4, 4, "", "", ""},
         assets,
         "the element is not on this monitor"},
        {"no monitor under the centre", {500, 500, 4, 4, "", "", ""}, assets, "no monitor under the element"},
        {"no free session", {50, 5, 10, 4, "", "", ""}, std::nullopt, "no free-mode session is open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto saved = save_picked_element(grab, c.e, c.assets);
        if (c.w == 0) {
            ASSERT_FALSE(saved);
            EXPECT_TRUE(saved.error().message().starts_with(c.want)) << saved.error().message();
            continue;
        }
        ASSERT_TRUE(saved) << saved.error().message();
        EXPECT_EQ(std::filesystem::path(*saved), std::filesystem::path(assets) / c.want);
        const Png png = read_png(*saved);
        ASSERT_EQ(png.w, c.w);
        ASSERT_EQ(png.h, c.h);
        EXPECT_EQ(std::vector<std::uint8_t>(png.rgba.begin(), png.rgba.begin() + 3),
                  (std::vector<std::uint8_t>{c.first_x, c.first_y, c.tag}));
        const auto last = png.rgba.end() - 4;
        EXPECT_EQ(last[0], c.first_x + c.w - 1);
        EXPECT_EQ(last[1], c.first_y + c.h - 1);
    }
    grab.images.erase(2);
    auto unread = save_picked_element(grab, Picked{50, 5, 10, 4, "", "", ""}, assets);
    ASSERT_FALSE(unread);
    EXPECT_EQ(unread.error().message(), "could not read the screen: cannot read monitor 2");
    grab.list_error = "no RandR";
    unread = save_picked_element(grab, Picked{50, 5, 10, 4, "", "", ""}, assets);
    ASSERT_FALSE(unread);
    EXPECT_EQ(unread.error().message(), "no monitor under the element: no RandR");
}
