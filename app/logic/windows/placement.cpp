#include "windows/placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorvik::shell {

namespace {
std::int32_t saturate(double v) {
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}
}  // namespace

std::int32_t scaled_trunc(double logical, double scale) { return saturate(std::trunc(logical * scale)); }
std::int32_t scaled_round(double logical, double scale) { return saturate(std::round(logical * scale)); }

std::int32_t hud_margin(std::int32_t h) {
    if (h <= 0) return 94;
    return saturate(std::trunc(std::max(static_cast<double>(h) / 132.0, 0.5) * 94.0));
}

std::optional<Point> hud_place(std::string_view pos, Rect work, std::int32_t w, std::int32_t h) {
    if (pos == "hidden") return std::nullopt;
    const std::int32_t m = hud_margin(h);
    const std::int32_t left = work.x, top = work.y, right = work.x + work.w, bottom = work.y + work.h;
    const std::int32_t centre = left + (right - left - w) / 2;
    if (pos == "bottom-left") return Point{left + m, bottom - h - m};
    if (pos == "bottom-right") return Point{right - w - m, bottom - h - m};
    if (pos == "top-center") return Point{centre, top + m};
    return Point{centre, bottom - h - m};
}

Rect toolbar_rect(Point p, const MonitorArea& m) {
    const std::int32_t w = scaled_trunc(340, m.scale), h = scaled_trunc(170, m.scale),
                       lift = scaled_trunc(144, m.scale);
    std::int32_t x = p.x - w / 2;
    x = std::max(std::min(x, m.bounds.x + m.bounds.w - w), m.bounds.x);
    std::int32_t y = p.y - lift;
    y = std::max(std::min(y, m.bounds.y + m.bounds.h - h), m.bounds.y);
    return Rect{x, y, w, h};
}

Rect tip_rect(Point p, const MonitorArea& m) {
    const std::int32_t w = scaled_trunc(280, m.scale), h = scaled_trunc(40, m.scale), gap = scaled_trunc(22, m.scale);
    std::int32_t x = p.x - w / 2;
    if (x > m.bounds.x + m.bounds.w - w) x = m.bounds.x + m.bounds.w - w;
    if (x < m.bounds.x) x = m.bounds.x;
    std::int32_t y = p.y - h - gap;
    if (y < m.bounds.y) y = p.y + gap;
    return Rect{x, y, w, h};
}

Point scratchpad_position(std::string_view menubar_position, const MonitorArea& primary, std::int32_t u,
                          std::int32_t v) {
    const std::int32_t d = scaled_round(56, primary.scale);
    const Rect& work = primary.work;
    const std::int32_t x = menubar_position == "left" ? work.x + d : work.x + work.w - d - u;
    return Point{x, work.y + (work.h - v) / 2};
}

bool scratchpad_size_acceptable(double width, double height) {
    return std::isfinite(width) && std::isfinite(height) && width >= 360 && height >= 260;
}

LogicalSize usable_scratchpad_size(std::optional<LogicalSize> r) {
    if (r && scratchpad_size_acceptable(r->width, r->height)) return *r;
    return {};
}

std::optional<std::pair<double, double>> pointer_fraction_in_window(Point p, Rect w) {
    if (w.w <= 0 || w.h <= 0) return std::nullopt;
    const double fx = static_cast<double>(p.x - w.x) / w.w, fy = static_cast<double>(p.y - w.y) / w.h;
    if (fx < 0 || fx >= 1 || fy < 0 || fy >= 1) return std::nullopt;
    return std::pair{fx, fy};
}

}  // namespace zorvik::shell
