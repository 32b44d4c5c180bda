// What a completed pick keeps: the element's crop of its monitor's picture and the number of
// the reference file it is saved as.
#include <gtest/gtest.h>

#include <fstream>

#include "pick/crop.h"
#include "zorvik/test_support/env.h"

using namespace zorvik::shell;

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
