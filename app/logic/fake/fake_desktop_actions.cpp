#include "fake_desktop_actions.h"

#include <fmt/format.h>

namespace zorvik::shell {

void FakeDesktopActions::log(std::string call) {
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(call));
    cv_.notify_all();
}

void FakeDesktopActions::spawn_pick_probe() { log("spawn_pick_probe"); }

void FakeDesktopActions::set_tray_state(std::string_view state) { log(fmt::format("set_tray_state {}", state)); }

bool FakeDesktopActions::set_meeting_item(bool active, std::string_view text) {
    {
        std::lock_guard lock(mu_);
        if (!tray_built_) return false;
        meeting_active = active;
        meeting_text = std::string(text);
    }
    log(fmt::format("meeting {} {}", active, text));
    return true;
}

void FakeDesktopActions::place_hud() {
    if (windows_) (void)windows_->show("hud");
    log("place_hud");
}

void FakeDesktopActions::show_tip(std::string message) { log(fmt::format("show_tip {}", message)); }

void FakeDesktopActions::show_usage(UsagePayload payload) {
    {
        std::lock_guard lock(mu_);
        usage = payload;
    }
    log(fmt::format("show_usage {}", usage_status_name(payload.status)));
}

void FakeDesktopActions::show_notice(NoticePayload n) {
    {
        std::lock_guard lock(mu_);
        notice = n;
    }
    log(fmt::format("show_notice {}", n.title));
}

void FakeDesktopActions::show_translation(Translation t) {
    {
        std::lock_guard lock(mu_);
        translation = t;
    }
    log(fmt::format("show_translation {}", t.text));
}

void FakeDesktopActions::end_pick() {
    if (windows_ && windows_->exists("pick")) (void)windows_->hide("pick");
    log("end_pick");
}

void FakeDesktopActions::set_pick_hover(Hover h) {
    {
        std::lock_guard lock(mu_);
        hover = h;
    }
    log(fmt::format("set_pick_hover {}", h.name));
}

void FakeDesktopActions::on_pick_done(Picked p) {
    {
        std::lock_guard lock(mu_);
        picked = p;
    }
    log(fmt::format("on_pick_done {}", p.name));
}

void FakeDesktopActions::open_toolbar_window() {
    toolbar_generation().fetch_add(1);
    if (windows_ && windows_->exists("toolbar")) (void)windows_->show("toolbar");
    log("open_toolbar_window");
}

void FakeDesktopActions::toggle_recording() { log("toggle_recording"); }

void FakeDesktopActions::start_capture(bool quick) {
    log(fmt::format("start_capture {}", quick));
    if (on_start_capture) on_start_capture(quick);
}

void FakeDesktopActions::place_dictadd_window(Point p) {
    if (windows_) (void)windows_->move_to("dictadd", p);
    log(fmt::format("place_dictadd_window {},{}", p.x, p.y));
}

Status FakeDesktopActions::open_pick_overlay(Rect r) {
    log(fmt::format("open_pick_overlay {},{} {}x{}", r.x, r.y, r.w, r.h));
    return {};
}

void FakeDesktopActions::show_pick_overlay() { log("show_pick_overlay"); }

Status FakeDesktopActions::present_capture_window(Rect r, bool existed) {
    log(fmt::format("present_capture_window {},{} {}x{} {}", r.x, r.y, r.w, r.h, existed));
    return {};
}

Status FakeDesktopActions::close_capture() {
    log("close_capture");
    if (on_close_capture) on_close_capture();
    return {};
}

void FakeDesktopActions::start_recording(Rect r) {
    log(fmt::format("start_recording {},{} {}x{}", r.x, r.y, r.w, r.h));
}

void FakeDesktopActions::pause_recording() { log("pause_recording"); }

void FakeDesktopActions::resume_recording() { log("resume_recording"); }

Status FakeDesktopActions::drag_recpill(std::optional<double>, std::optional<double>) {
    log("drag_recpill");
    return {};
}

void FakeDesktopActions::set_tray_built(bool built) {
    std::lock_guard lock(mu_);
    tray_built_ = built;
}

std::vector<std::string> FakeDesktopActions::calls() const {
    std::lock_guard lock(mu_);
    return calls_;
}

bool FakeDesktopActions::wait_for_call(std::string_view call, std::size_t count,
                                       std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [&] {
        std::size_t n = 0;
        for (const auto& c : calls_)
            if (c == call) ++n;
        return n >= count;
    });
}

void FakeDesktopActions::clear() {
    std::lock_guard lock(mu_);
    calls_.clear();
}

}  // namespace zorvik::shell
