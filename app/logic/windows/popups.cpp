#include "windows/popups.h"

#include <algorithm>
#include <cmath>

namespace zorvik::shell {

double usage_popup_height(const UsagePayload& p) {
    double body = 0;
    switch (p.status) {
        case UsageStatus::Loading: body = 34; break;
        case UsageStatus::Failed: body = 62; break;
        case UsageStatus::Ready: {
            double meters = 26;
            if (!p.meters.empty()) {
                meters = 0;
                for (const auto& m : p.meters) meters += m.resets_at ? 47 : 28;
                meters += 9.0 * static_cast<double>(p.meters.size() - 1) + 8;
            }
            body = meters + (p.credits ? 34 : 0) + 8 + 15;
            break;
        }
    }
    const double header = p.email ? 61 : 39;
    return std::min(header + body + 2, 400.0);
}

namespace {
std::int32_t clamp_into(std::int32_t v, std::int32_t lo, std::int32_t size, std::int32_t extent) {
    return std::max(std::min(v, lo + extent - size), lo);
}
}  // namespace

Rect pointer_popup_rect(Point p, const MonitorArea& m, double w, double h) {
    const std::int32_t W = scaled_trunc(w, m.scale), H = scaled_trunc(h, m.scale), d = scaled_trunc(16, m.scale);
    return Rect{clamp_into(p.x + d, m.bounds.x, W, m.bounds.w), clamp_into(p.y + d, m.bounds.y, H, m.bounds.h), W, H};
}

Rect usage_display_rect(Rect hud, std::string_view hud_position, const MonitorArea& m, double h) {
    const std::int32_t W = scaled_trunc(kUsagePopup.width, m.scale), H = scaled_trunc(h, m.scale);
    const std::int32_t x = hud.x + (hud.w - W) / 2;
    const std::int32_t y = hud_position == "top-center" ? hud.y : hud.y + hud.h - H;
    return Rect{clamp_into(x, m.bounds.x, W, m.bounds.w), clamp_into(y, m.bounds.y, H, m.bounds.h), W, H};
}

Rect notice_rect(const MonitorArea& m) {
    const std::int32_t W = scaled_trunc(kNoticePopup.width, m.scale), H = scaled_trunc(kNoticeHeight, m.scale),
                       d = scaled_trunc(16, m.scale);
    const Rect& w = m.work;
    return Rect{std::max(w.x + w.w - W - d, w.x), std::max(w.y + w.h - H - d, w.y), W, H};
}

std::int32_t popup_hover_margin(Rect shown, double logical_width) {
    return scaled_round(24, std::max(static_cast<double>(shown.w) / logical_width, 0.5));
}

PopupWatch::PopupWatch(const PopupKind& kind, Rect shown, Clock::time_point now,
                       std::optional<Clock::time_point> shown_at)
    : kind_(kind),
      rect_(shown),
      margin_(popup_hover_margin(shown, kind.width)),
      life_start_(shown_at.value_or(now)),
      away_deadline_(now + kind.away_grace) {}

bool PopupWatch::should_dismiss(Clock::time_point now, bool escape, std::optional<Point> pointer) {
    if (escape) return true;
    if (now >= life_start_ && now - life_start_ >= kind_.lifetime) return true;
    if (pointer) {
        const std::int64_t px = pointer->x, py = pointer->y, m = margin_;
        if (rect_.x - m <= px && px < std::int64_t{rect_.x} + rect_.w + m && rect_.y - m <= py &&
            py < std::int64_t{rect_.y} + rect_.h + m)
            away_deadline_ = now + kind_.away_grace;
    }
    return now >= away_deadline_;
}

}  // namespace zorvik::shell
