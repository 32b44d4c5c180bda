#include "windows/tray.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace zorvik::shell {

namespace {

// The tooltip word of a state the tray knows; nothing for any other value.
std::optional<std::string_view> state_word(std::string_view s) {
    if (s == "idle") return "idle";
    if (s == "listening") return "listening";
    if (s == "processing") return "transcribing";
    if (s == "hands_free" || s == "free") return "free mode, recording";
    if (s == "hands_free_finishing") return "free mode, finishing";
    return std::nullopt;
}

bool free_mode_state(std::string_view s) { return s == "hands_free" || s == "free" || s == "hands_free_finishing"; }

std::uint8_t round_byte(double v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0)); }

void blend(std::uint8_t* px, double k, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const std::uint8_t to[3] = {r, g, b};
    for (int c = 0; c < 3; ++c) {
        const double base = px[3] == 0 ? to[c] : px[c];
        px[c] = round_byte((to[c] - base) * k + base);
    }
    px[3] = std::max(px[3], round_byte(k * 255));
}

}  // namespace

std::string tray_state_text(std::string_view state, bool recording) {
    const auto word = state_word(state);
    if (!recording) return fmt::format("Zorvik \u2014 {}", word.value_or("idle"));
    if (word && state != "idle") return fmt::format("Zorvik \u2014 recording the screen, {}", *word);
    return "Zorvik \u2014 recording the screen";
}

std::string recording_tray_label(std::uint64_t seconds, bool paused) {
    const auto h = seconds / 3600, m = (seconds % 3600) / 60, s = seconds % 60;
    const std::string time = seconds > 3599 ? fmt::format("{}:{:02}:{:02}", h, m, s) : fmt::format("{}:{:02}", m, s);
    return paused ? fmt::format("Stop recording ({}, paused)", time) : fmt::format("Stop recording ({})", time);
}

void paint_red_dot(std::vector<std::uint8_t>& rgba, std::uint32_t w, std::uint32_t h) {
    if (w == 0 || h == 0 || rgba.size() < std::size_t{w} * h * 4) return;
    const double m = std::min(w, h);
    const double outer = 0.26 * m, inner = outer - std::max(0.08 * m, 1.0);
    const double cx = w - 0.29 * m, cy = h - 0.29 * m;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            std::uint8_t* px = &rgba[(std::size_t{y} * w + x) * 4];
            // The blend base is the pixel, or the fill colour itself where the pixel is clear.
            if (const double k = std::clamp(outer - d + 0.5, 0.0, 1.0); k > 0) blend(px, k, 20, 20, 20);
            if (const double j = std::clamp(inner - d + 0.5, 0.0, 1.0); j > 0) blend(px, j, 229, 62, 62);
        }
}

Tray::Tray(std::shared_ptr<TrayView> view, TrayActions actions) : view_(std::move(view)), actions_(std::move(actions)) {
    for (const auto& item : kTrayItems)
        if (!item.id.empty()) view_->set_item_enabled(item.id, item.enabled);
    refresh();
}

void Tray::refresh() {
    std::string state;
    {
        std::lock_guard l(mu_);
        state = state_;
    }
    const bool recording = recording_.load();
    view_->set_icon(recording || state != "idle");
    view_->set_tooltip(tray_state_text(state, recording));
}

void Tray::set_state(std::string_view state) {
    {
        std::lock_guard l(mu_);
        state_ = state;
    }
    refresh();
    const bool free = free_mode_state(state);
    free_active_ = free;
    view_->set_item_text("tray:hands_free", free ? "Finish free mode" : "Start free mode");
}

void Tray::set_meeting(bool active) {
    meeting_active_ = active;
    view_->set_item_text("tray:meeting", active ? "Stop meeting" : "Record meeting");
}

void Tray::publish_recording(bool running) {
    recording_ = running;
    const auto generation = ++ticker_generation_;
    refresh();
    view_->set_item_text("tray:video", running ? recording_tray_label(0, false) : "Record screen");
    view_->set_item_text("tray:video_pause", "Pause recording");
    view_->set_item_enabled("tray:video_pause", running);
    if (running && actions_.spawn)
        (void)actions_.spawn([self = weak_from_this(), generation] {
            if (auto t = self.lock()) t->run_ticker(generation);
        });
}

void Tray::set_paused(bool paused) {
    view_->set_item_text("tray:video_pause", paused ? "Resume recording" : "Pause recording");
}

bool Tray::tick(std::uint64_t generation, std::uint64_t fallback_seconds) {
    if (!recording_.load() || ticker_generation_.load() != generation) return false;
    std::optional<std::uint64_t> elapsed;
    if (actions_.recording_elapsed_now) elapsed = actions_.recording_elapsed_now();
    const bool paused = actions_.recorder_status && actions_.recorder_status() == RecorderStatus::Paused;
    view_->set_item_text("tray:video", recording_tray_label(elapsed.value_or(fallback_seconds), paused));
    return true;
}

void Tray::run_ticker(std::uint64_t generation) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
        if (!tick(generation, static_cast<std::uint64_t>(secs.count()))) return;
    }
}

void Tray::on_menu(std::string_view id) {
    auto call = [](const std::function<void()>& f) {
        if (f) f();
    };
    if (id == "tray:settings") return open_settings();
    if (id == "tray:hands_free") {
        if (actions_.send_to_core) actions_.send_to_core(free_active_ ? R"({"type":"stop"})" : R"({"type":"start"})");
        return;
    }
    if (id == "tray:meeting") {
        if (actions_.send_to_core)
            actions_.send_to_core(meeting_active_ ? R"({"type":"stop_meeting"})" : R"({"type":"start_meeting"})");
        return;
    }
    if (id == "tray:grab") return call(actions_.start_capture);
    if (id == "tray:video") return call(actions_.toggle_recording);
    if (id == "tray:video_pause") {
        const auto status = actions_.recorder_status ? actions_.recorder_status() : RecorderStatus::Idle;
        if (status == RecorderStatus::Recording) return call(actions_.pause_recording);
        if (status == RecorderStatus::Paused) return call(actions_.resume_recording);
        return;
    }
    if (id == "tray:quit") return call(actions_.quit);
}

void Tray::on_left_click() { open_settings(); }

void Tray::open_settings() {
    if (actions_.show_tab) actions_.show_tab("settings");
    if (actions_.show_settings) actions_.show_settings();
}

}  // namespace zorvik::shell
