// The feature states, their process-wide companions and the recording region rule.
#include <algorithm>
#include <cmath>

#include "surface/states.h"
#include "surface/surface.h"

#include <fmt/format.h>

#include "shell/desktop_actions.h"

namespace zorvik::shell {

std::atomic<std::uint64_t>& popup_generation(std::string_view label) {
    static std::atomic<std::uint64_t> usage{0}, notice{0}, translate{0};
    if (label == "usage") return usage;
    if (label == "notice") return notice;
    return translate;
}

MenubarState& menubar_state() {
    static MenubarState state;
    return state;
}

void register_feature_states(App& app) {
    auto& s = app.states();
    s.manage(std::make_shared<CaptureState>());
    s.manage(std::make_shared<TipState>());
    s.manage(std::make_shared<TranslateState>());
    s.manage(std::make_shared<NoticeState>());
    s.manage(std::make_shared<UsageState>());
    s.manage(std::make_shared<PickState>());
    s.manage(std::make_shared<RecPillState>());
    s.manage(std::make_shared<Recorder>());
}

std::optional<Rect> region_from_selection(double x, double y, double w, double h, std::uint32_t fw, std::uint32_t fh,
                                          std::int32_t ox, std::int32_t oy) {
    const double W = fw, H = fh;
    double left = std::min(std::max(x, 0.0), W);
    double top = std::min(std::max(y, 0.0), H);
    double right = std::min(std::max(x + w, left), W);
    double bottom = std::min(std::max(y + h, top), H);
    // std::round rounds halves away from zero.
    left = std::round(left), top = std::round(top), right = std::round(right), bottom = std::round(bottom);
    auto span = [](double a, double b) -> std::uint32_t {
        double d = b - a;
        return d <= 0 ? 0u : static_cast<std::uint32_t>(d) & ~1u;
    };
    std::uint32_t rw = span(left, right), rh = span(top, bottom);
    if (rw == 0 || rh == 0) return std::nullopt;
    return Rect{static_cast<std::int32_t>(left) + ox, static_cast<std::int32_t>(top) + oy,
                static_cast<std::int32_t>(rw), static_cast<std::int32_t>(rh)};
}

namespace {
template <typename State>
void forget(App& app) {
    if (auto st = app.states().get<State>())
        if (auto l = st->current.lock()) (*l)->reset();
}
}  // namespace

void dismiss_popup(App& app, std::string_view label) {
    popup_generation(label).fetch_add(1);
    hide_window(app.windows(), label);
    if (label == "usage") forget<UsageState>(app);
    if (label == "notice")
        if (auto st = app.states().get<NoticeState>())
            if (auto l = st->book.lock()) (*l)->clear(NoticeBook::Clock::now());
    if (label == "translate") forget<TranslateState>(app);
    const PageEvent event = label == "usage"    ? page_event::usage_payload
                            : label == "notice" ? page_event::notice_payload
                                                : page_event::translate_payload;
    app.pages().emit(event, "null");
}

RecPillSnapshot recpill_snapshot(App& app) {
    if (auto st = app.states().get<RecPillState>())
        if (auto l = st->clock.lock()) return (*l)->snapshot(PillClock::Clock::now());
    return {};
}

}  // namespace zorvik::shell
