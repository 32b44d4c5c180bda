#include "windows/recpill.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zorvik::shell {

namespace {

using M = PillPlacement::Mode;

std::int64_t overlap(std::int32_t a, std::int32_t alen, std::int32_t b, std::int32_t blen) {
    return std::max<std::int64_t>(
        0, std::min<std::int64_t>(std::int64_t{a} + alen, std::int64_t{b} + blen) - std::max<std::int64_t>(a, b));
}
std::int64_t overlap_area(const Rect& a, const Rect& b) {
    return overlap(a.x, a.w, b.x, b.w) * overlap(a.y, a.h, b.y, b.h);
}
double usable(double s) { return s > 0 ? s : 1.0; }

PillPlacement corner(const PillMonitor& m) {
    const std::int32_t pw = std::max(1, scaled_round(148, usable(m.scale)));
    const std::int32_t ph = std::max(1, scaled_round(48, usable(m.scale)));
    const std::int32_t g = scaled_round(16, m.scale);
    const Rect& w = m.work;
    const std::int32_t x = std::max(w.x, std::min(w.x + w.w - pw, w.x + w.w - pw - g));
    const std::int32_t y = std::max(w.y, std::min(w.y + w.h - ph, w.y + w.h - ph - g));
    return {M::Corner, Rect{x, y, pw, ph}};
}

const PillMonitor& primary_of(const std::vector<PillMonitor>& ms) {
    for (const auto& m : ms)
        if (m.primary) return m;
    return ms.front();
}

std::optional<Rect> beside(const PillMonitor& m, const Rect& r) {
    const std::int32_t pw = std::max(1, scaled_round(304, usable(m.scale)));
    const std::int32_t ph = std::max(1, scaled_round(76, usable(m.scale)));
    const std::int32_t g = scaled_round(16, m.scale);
    const Rect& w = m.work;
    const std::int32_t right = w.x + w.w, bottom = w.y + w.h;
    const std::int32_t cx = r.x + r.w / 2, cy = r.y + r.h / 2;
    const std::int32_t hx = std::max(w.x, std::min(right - pw, cx - pw / 2));
    const std::int32_t vy = std::max(w.y, std::min(bottom - ph, cy - ph / 2));
    const auto clear_of_region = [&](std::int32_t x, std::int32_t y) {
        return x >= r.x + r.w || r.x >= x + pw || y >= r.y + r.h || r.y >= y + ph;
    };
    const Point tries[] = {{hx, r.y + r.h + g}, {hx, r.y - g - ph}, {r.x + r.w + g, vy}, {r.x - g - pw, vy}};
    for (int i = 0; i < 4; ++i) {
        const Point p = tries[i];
        const bool fits = i < 2 ? p.y >= w.y && p.x + pw <= right && p.y + ph <= bottom
                                : p.x >= w.x && p.x + pw <= right && p.y + ph <= bottom;
        if (fits && clear_of_region(p.x, p.y)) return Rect{p.x, p.y, pw, ph};
    }
    return std::nullopt;
}

}  // namespace

PillPlacement recpill_placement(const std::vector<PillMonitor>& monitors, std::optional<Rect> region) {
    if (monitors.empty()) return {};
    if (!region || region->w <= 0 || region->h <= 0) return corner(primary_of(monitors));
    std::vector<std::pair<std::int64_t, const PillMonitor*>> candidates;
    for (const auto& m : monitors)
        if (auto a = overlap_area(m.work, *region); a > 0) candidates.emplace_back(a, &m);
    std::stable_sort(candidates.begin(), candidates.end(), [](auto& a, auto& b) { return a.first > b.first; });
    for (const auto& [area, m] : candidates)
        if (auto r = beside(*m, *region)) return {M::Beside, *r};
    if (candidates.empty()) return corner(primary_of(monitors));
    const PillMonitor* best = nullptr;
    std::int64_t best_area = -1;
    for (const auto& m : monitors)
        if (auto a = overlap_area(m.work, *region); a >= best_area) best_area = a, best = &m;
    return corner(*best);
}

PillPlacement with_saved_position(PillPlacement at, const std::vector<PillMonitor>& monitors,
                                  std::optional<Point> saved, std::optional<Rect> region) {
    if (!saved || at.mode == M::None) return at;
    const Point s = *saved;
    for (const auto& m : monitors) {
        const Rect& w = m.work;
        if (s.x < w.x || s.y < w.y || std::int64_t{s.x} >= std::int64_t{w.x} + w.w ||
            std::int64_t{s.y} >= std::int64_t{w.y} + w.h)
            continue;
        const std::int32_t pw = at.rect.w, ph = at.rect.h;
        const std::int32_t x = std::max(w.x, std::min(w.x + w.w - pw, s.x));
        const std::int32_t y = std::max(w.y, std::min(w.y + w.h - ph, s.y));
        if (std::int64_t{x} + pw > std::int64_t{w.x} + w.w || std::int64_t{y} + ph > std::int64_t{w.y} + w.h) return at;
        if (at.mode == M::Beside && region && overlap_area(Rect{x, y, pw, ph}, *region) > 0) return at;
        at.rect.x = x;
        at.rect.y = y;
        return at;
    }
    return at;
}

void PillSpot::moved(Point p) {
    if (!rect_ || (rect_->x == p.x && rect_->y == p.y)) return;
    rect_->x = p.x;
    rect_->y = p.y;
    saved_ = p;
}

std::optional<Point> pill_grab_offset(std::optional<double> grab_x, std::optional<double> grab_y, double scale) {
    if (!grab_x || !grab_y || !std::isfinite(*grab_x) || !std::isfinite(*grab_y) || *grab_x < 0 || *grab_y < 0 ||
        !(scale > 0) || !std::isfinite(scale))
        return std::nullopt;
    return Point{scaled_round(*grab_x, scale), scaled_round(*grab_y, scale)};
}

void PillClock::start(const RecordingTimes& times, bool shy) {
    times_ = times;
    shy_ = shy;
}

void PillClock::stop() { times_.reset(); }

bool PillClock::follow(const RecordingTimes& times) {
    if (!times_ || *times_ == times) return false;
    times_ = times;
    return true;
}

RecPillSnapshot PillClock::snapshot(Clock::time_point now) const {
    RecPillSnapshot s;
    s.active = times_.has_value();
    s.shy = shy_;
    if (times_) {
        s.paused = times_->paused_since.has_value();
        s.elapsed_secs = static_cast<std::uint64_t>(
            std::chrono::round<std::chrono::seconds>(recording_elapsed(*times_, now)).count());
    }
    return s;
}

}  // namespace zorvik::shell
