#pragma once
// The edge bar's geometry and shape bookkeeping. Pure: the GTK layer reads the primary
// monitor and the pointer, asks these functions, and sizes, moves and tells the page.
#include <cstdint>
#include <optional>
#include <utility>

#include "payload/records.h"
#include "windows/placement.h"

namespace zorvik::shell {

// What the bar shows, which request set it, and the edge it is docked on.
struct MenubarLayout {
    MenubarShape shape = MenubarPill{};
    std::uint64_t seq = 0;  // the newest shape request applied
    DockSide side = DockSide::Right;
};

// Applies a page's shape request: an older or repeated `seq` is dropped; a newer one is kept.
// True when the shape itself changed, so the bar must be sized and docked again.
bool take_shape_request(MenubarLayout& layout, const MenubarShape& shape, std::uint64_t seq);

// Logical size of a shape: the pill 18 × 76, a column of n discs (n clamped to 1..9) 244 wide
// and 44 per disc with 10 between and 28 of margin, the strip 222 × 104.
LogicalSize menubar_logical_size(const MenubarShape& shape);
// The window docked on `side` of the work area, vertically centred, in physical pixels.
Rect menubar_rect(const MenubarShape& shape, DockSide side, const MonitorArea& m);
// The disc under the pointer, from its fractions of the window; none for the pill or between discs.
std::optional<std::uint32_t> menubar_hover_hit(const MenubarShape& shape, DockSide side, double fx, double fy);
// What the pointer watcher reports: over the bar when the pointer lies in the band next to the
// docked edge (the pill's whole width, 72/244 of a column, 1/6 of the strip) of a visible bar.
MenubarHover menubar_hover(const MenubarShape& shape, DockSide side, std::optional<std::pair<double, double>> fractions,
                           bool visible);

}  // namespace zorvik::shell
