#include "capture/grab.h"

#include <fmt/format.h>

#include <algorithm>
#include <iostream>
#include <thread>

#include "shell/page_events.h"

namespace zorvik::shell {

std::vector<FrameWindow> pickable_windows(const std::vector<platform::GrabWindow>& all, Rect m, std::uint32_t own_pid) {
    std::vector<FrameWindow> out;
    for (const auto& w : all) {
        if (!w.visible || w.minimised || w.tool) continue;
        if (own_pid != 0 && w.pid == own_pid) continue;
        const std::int64_t left = std::max<std::int64_t>(w.x, m.x), top = std::max<std::int64_t>(w.y, m.y);
        const std::int64_t right = std::min<std::int64_t>(std::int64_t{w.x} + w.w, std::int64_t{m.x} + m.w);
        const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{w.y} + w.h, std::int64_t{m.y} + m.h);
        if (left >= right || top >= bottom) continue;
        out.push_back(FrameWindow{static_cast<std::int32_t>(left - m.x), static_cast<std::int32_t>(top - m.y),
                                  static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top),
                                  w.title, w.maximised});
    }
    return out;
}

namespace {

bool contains(const platform::GrabMonitor& m, Point p) {
    return p.x >= m.x && p.y >= m.y && std::int64_t{p.x} < std::int64_t{m.x} + m.width &&
           std::int64_t{p.y} < std::int64_t{m.y} + m.height;
}

Rect rect_of(const platform::GrabMonitor& m, const platform::Image& img) {
    return Rect{m.x, m.y, img.width, img.height};
}

}  // namespace

std::expected<Grabbed, std::string> grab_screens(platform::ScreenGrab& grab, std::optional<Point> pointer,
                                                 std::uint32_t own_pid) {
    auto mons = grab.monitors();
    if (!mons) return std::unexpected(fmt::format("could not list the screens: {}", mons.error().message()));
    if (mons->empty()) return std::unexpected(std::string("no screens"));
    // The pointer's monitor is looked up among all of them: one that fails to capture is not
    // the active screen.
    std::optional<std::uint32_t> pointer_id;
    for (const auto& m : *mons)
        if (pointer && contains(m, *pointer)) {
            pointer_id = m.id;
            break;
        }
    struct Shot {
        platform::GrabMonitor m;
        platform::Image img;
    };
    std::vector<Shot> shots;
    std::vector<std::string> errors;
    for (const auto& m : *mons) {
        auto img = grab.capture(m);
        if (!img) {
            errors.push_back(img.error().message());
            continue;
        }
        shots.push_back(Shot{m, std::move(*img)});
    }
    if (shots.empty()) return std::unexpected(fmt::format("could not capture any screen: {}", fmt::join(errors, "; ")));
    std::stable_sort(shots.begin(), shots.end(), [](const Shot& a, const Shot& b) {
        return std::tie(a.m.x, a.m.y, a.m.id) < std::tie(b.m.x, b.m.y, b.m.id);
    });
    const auto windows = grab.windows();
    Grabbed g;
    std::size_t active = 0;
    bool found = false;
    for (std::size_t i = 0; i < shots.size(); ++i)
        if (pointer_id && shots[i].m.id == *pointer_id) active = i, found = true;
    if (!found)
        for (std::size_t i = 0; i < shots.size(); ++i)
            if (shots[i].m.primary) active = i;
    for (std::size_t i = 0; i < shots.size(); ++i) {
        auto& s = shots[i];
        FrozenFrame f;
        f.windows = pickable_windows(windows, rect_of(s.m, s.img), own_pid);
        f.image_width = static_cast<std::uint32_t>(s.img.width);
        f.image_height = static_cast<std::uint32_t>(s.img.height);
        f.width = f.image_width;
        f.height = f.image_height;
        f.scale = s.m.scale;
        f.monitor_id = s.m.id;
        f.x = s.m.x;
        f.y = s.m.y;
        f.primary = s.m.primary;
        g.capture.frames.push_back(std::move(f));
    }
    auto png = platform::encode_png(shots[active].img);
    if (!png) return std::unexpected(fmt::format("could not encode the frame: {}", png.error().message()));
    g.capture.frames[active].png = std::move(*png);
    g.capture.index = active;
    for (std::size_t i = 0; i < shots.size(); ++i)
        if (i != active) g.rest.emplace_back(shots[i].m.id, std::move(shots[i].img));
    return g;
}

void report_capture_failure(App& app, std::string_view text) {
    const auto line = fmt::format("capture: {}", text);
    std::cerr << line << "\n";
    emit_text(app.pages(), page_event::core_log, line);
}

namespace {

// Encodes the other screens of one generation; stops once that generation is gone.
void encode_rest(const std::shared_ptr<App>& app, std::vector<std::pair<std::uint32_t, platform::Image>> rest,
                 std::uint64_t generation) {
    for (auto& [id, img] : rest) {
        auto png = platform::encode_png(img);
        if (!png) {
            emit_text(app->pages(), page_event::core_log,
                      fmt::format("capture: could not encode a screen: {}", png.error().message()));
            continue;
        }
        auto st = app->states().get<CaptureState>();
        if (!st) return;
        auto l = st->slot.lock();
        if (!l || !**l || (**l)->seq != generation) return;
        for (auto& f : (**l)->frames)
            if (f.monitor_id == id) f.png = std::move(*png);
    }
}

}  // namespace

void store_and_present(const std::shared_ptr<App>& app, Grabbed grabbed, bool quick) {
    auto st = app->states().get<CaptureState>();
    if (!st) return report_capture_failure(*app, "capture state poisoned");
    const std::uint64_t generation = st->seq.fetch_add(1) + 1;
    grabbed.capture.seq = generation;
    grabbed.capture.quick = quick;
    const FrozenFrame& shown = grabbed.capture.frames[grabbed.capture.index];
    const Rect rect{shown.x, shown.y, static_cast<std::int32_t>(shown.width), static_cast<std::int32_t>(shown.height)};
    {
        auto l = st->slot.lock();
        if (!l) return report_capture_failure(*app, "capture state poisoned");
        **l = std::move(grabbed.capture);
    }
    if (!grabbed.rest.empty())
        std::thread([app, rest = std::move(grabbed.rest), generation]() mutable {
            encode_rest(app, std::move(rest), generation);
        }).detach();
    const bool existed = app->windows().exists("capture");
    // A window made just now loads its page, which reads the frame by itself; a page already
    // there is told first, so it reads and draws the frame while its window is being shown.
    if (existed) app->pages().emit(page_event::capture_frame, "null");
    if (auto r = app->capture().present_capture_window(rect, existed); !r)
        return report_capture_failure(*app, r.error().message());
}

std::expected<Regrabbed, std::string> grab_one_screen(platform::ScreenGrab& grab, std::uint32_t id) {
    auto mons = grab.monitors();
    if (!mons) return std::unexpected(fmt::format("could not list the screens: {}", mons.error().message()));
    auto it = std::find_if(mons->begin(), mons->end(), [&](const auto& m) { return m.id == id; });
    if (it == mons->end()) return std::unexpected(std::string("that screen is no longer connected"));
    auto img = grab.capture(*it);
    if (!img) return std::unexpected(fmt::format("could not capture that screen: {}", img.error().message()));
    auto png = platform::encode_png(*img);
    if (!png) return std::unexpected(fmt::format("could not encode that screen: {}", png.error().message()));
    return Regrabbed{std::move(*png), static_cast<std::uint32_t>(img->width), static_cast<std::uint32_t>(img->height)};
}

}  // namespace zorvik::shell
