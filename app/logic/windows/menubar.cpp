#include "windows/menubar.h"

#include <algorithm>

namespace zorvik::shell {

namespace {
std::uint32_t disc_count(const MenubarColumn& c) { return std::clamp<std::uint32_t>(c.discs, 1, 9); }

struct Span {
    double from, to;  // start included, end excluded
    bool holds(double v) const { return v >= from && v < to; }
};
}  // namespace

bool take_shape_request(MenubarLayout& layout, const MenubarShape& shape, std::uint64_t seq) {
    if (seq <= layout.seq) return false;
    layout.seq = seq;
    if (shape.index() == layout.shape.index()) {
        const auto* was = std::get_if<MenubarColumn>(&layout.shape);
        const auto* now = std::get_if<MenubarColumn>(&shape);
        if (!was || was->discs == now->discs) return false;
    }
    layout.shape = shape;
    return true;
}

LogicalSize menubar_logical_size(const MenubarShape& shape) {
    if (std::holds_alternative<MenubarPill>(shape)) return {18, 76};
    if (const auto* c = std::get_if<MenubarColumn>(&shape)) {
        const double n = disc_count(*c);
        return {244, (n - 1) * 10 + n * 44 + 28};
    }
    return {222, 104};
}

Rect menubar_rect(const MenubarShape& shape, DockSide side, const MonitorArea& m) {
    const auto size = menubar_logical_size(shape);
    const std::int32_t w = scaled_round(size.width, m.scale), h = scaled_round(size.height, m.scale);
    const std::int32_t x = side == DockSide::Left ? m.work.x : m.work.x + m.work.w - w;
    return Rect{x, m.work.y + (m.work.h - h) / 2, w, h};
}

std::optional<std::uint32_t> menubar_hover_hit(const MenubarShape& shape, DockSide side, double fx, double fy) {
    if (std::holds_alternative<MenubarPill>(shape)) return std::nullopt;
    const auto size = menubar_logical_size(shape);
    const double x = fx * size.width, y = fy * size.height;
    const bool left = side == DockSide::Left;
    if (const auto* c = std::get_if<MenubarColumn>(&shape)) {
        const Span across = left ? Span{14, 58} : Span{186, 230};
        for (std::uint32_t i = 0; i < disc_count(*c); ++i)
            if (across.holds(x) && Span{14.0 + 54.0 * i, 58.0 + 54.0 * i}.holds(y)) return i;
        return std::nullopt;
    }
    const Span across = left ? Span{5, 31} : Span{191, 217};
    if (!across.holds(x)) return std::nullopt;
    if (Span{7, 33}.holds(y)) return 0;
    if (Span{71, 97}.holds(y)) return 1;
    return std::nullopt;
}

MenubarHover menubar_hover(const MenubarShape& shape, DockSide side, std::optional<std::pair<double, double>> fractions,
                           bool visible) {
    MenubarHover h;
    h.side = side;
    if (!fractions || !visible) return h;
    const double band = std::holds_alternative<MenubarPill>(shape)     ? 1.0
                        : std::holds_alternative<MenubarColumn>(shape) ? 72.0 / 244.0
                                                                       : 1.0 / 6.0;
    const Span in = side == DockSide::Left ? Span{0, band} : Span{1 - band, 1};
    if (!in.holds(fractions->first)) return h;
    h.over = true;
    if (auto disc = menubar_hover_hit(shape, side, fractions->first, fractions->second)) h.disc = *disc;
    return h;
}

}  // namespace zorvik::shell
