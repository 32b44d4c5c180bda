// The painted area of an overlay's picture: which pixels count and how rows are joined.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gtk/webview/shape.h"

using zorvik::shell::Rect;
using zorvik::shell::gtk::painted_rects;

namespace {

// A picture drawn as text, one string per row: '#' opaque, '+' half covered, '.' clear; 's' a
// faint and 'S' a dark shadow (see-through black), 'K' opaque black.
struct Picture {
    int width = 0, height = 0, stride = 0;
    std::vector<std::uint8_t> bytes;
};

Picture picture(const std::vector<std::string>& rows, int padding = 0) {
    Picture p;
    p.height = static_cast<int>(rows.size());
    p.width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    p.stride = p.width * 4 + padding;
    p.bytes.assign(static_cast<std::size_t>(p.stride) * p.height, 0xff);  // padding is junk
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const char c = rows[y][x];
            const std::uint32_t alpha = c == '#' || c == 'K' ? 0xff
                                        : c == '+'           ? 0x7f
                                        : c == 's'           ? 0x20
                                        : c == 'S'           ? 0xf0
                                                             : 0;
            const bool black = c == 's' || c == 'S' || c == 'K';
            const std::uint32_t pixel = alpha << 24 | (alpha && !black ? 0x00102030u : 0);
            std::memcpy(&p.bytes[static_cast<std::size_t>(y) * p.stride + x * 4], &pixel, 4);
        }
    return p;
}

std::vector<Rect> rects_of(const Picture& p, std::uint8_t min_alpha = 128) {
    return painted_rects(p.bytes.data(), p.width, p.height, p.stride, min_alpha);
}

}  // namespace

TEST(PaintedRects, CoversExactlyThePaintedPixels) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        std::vector<Rect> want;
    } cases[] = {
        {"nothing painted", {"....", "...."}, {}},
        {"all painted is one rectangle", {"###", "###", "###"}, {{0, 0, 3, 3}}},
        {"a pill in a clear frame", {".....", ".###.", ".###.", "....."}, {{1, 1, 3, 2}}},
        {"runs touching both edges", {"#..#"}, {{0, 0, 1, 1}, {3, 0, 1, 1}}},
        {"rows that differ stay apart, alike ones join",
         {"##..", "##..", ".##.", ".##.", "##.."},
         {{0, 0, 2, 2}, {1, 2, 2, 2}, {0, 4, 2, 1}}},
        {"a soft edge under half is cut, a hole is kept open",
         {"+###+", "+#.#+"},
         {{1, 0, 3, 1}, {1, 1, 1, 1}, {3, 1, 1, 1}}},
        {"a shadow, faint or dark, is cut; opaque black is painted", {"sSSSs", "S#K#S", "sSSSs"}, {{1, 1, 3, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rects_of(picture(c.rows)), c.want);
    }
}

TEST(PaintedRects, ReadsRowsByTheirStrideAndHonoursTheThreshold) {
    // Junk in each row's padding must not be read as pixels of the next row.
    const auto p = picture({"#...", "....", "...#"}, 12);
    EXPECT_EQ(rects_of(p), (std::vector<Rect>{{0, 0, 1, 1}, {3, 2, 1, 1}}));
    // Any alpha at all counts when asked to, but a shadow never does.
    EXPECT_EQ(rects_of(picture({"+.#"}), 1), (std::vector<Rect>{{0, 0, 1, 1}, {2, 0, 1, 1}}));
    EXPECT_EQ(rects_of(picture({"sS#"}), 1), (std::vector<Rect>{{2, 0, 1, 1}}));
}
