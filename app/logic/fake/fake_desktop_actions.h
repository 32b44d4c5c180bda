#pragma once
// The desktop's reactions written to a call log ("place_hud", "show_tip hello",
// "set_tray_state listening", "meeting true Stop meeting", "usage ready", ...). When given a
// FakeWindowHost, place_hud shows "hud", end_pick hides "pick", open_toolbar_window shows
// "toolbar" and place_dictadd_window moves "dictadd" to the pointer, as the real modules do.
// It is also the pick overlay, capture and recording facilities (pass it with
// AppServices::set_desktop); their entries succeed and are logged the same way.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fake_window_host.h"
#include "shell/capture.h"
#include "shell/pick.h"
#include "shell/recording.h"
#include "shell/desktop_actions.h"

namespace zorvik::shell {

class FakeDesktopActions : public DesktopActions, public Pick, public Capture, public Recording {
public:
    explicit FakeDesktopActions(FakeWindowHost* windows = nullptr) : windows_(windows) {}

    void spawn_pick_probe() override;
    void set_tray_state(std::string_view state) override;
    bool set_meeting_item(bool active, std::string_view text) override;
    void place_hud() override;
    void show_tip(std::string message) override;
    void show_usage(UsagePayload payload) override;
    void show_notice(NoticePayload notice) override;
    void show_translation(Translation translation) override;
    void end_pick() override;
    void set_pick_hover(Hover hover) override;
    void on_pick_done(Picked picked) override;
    void open_toolbar_window() override;
    void toggle_recording() override;
    void start_capture(bool quick) override;
    void place_dictadd_window(Point pointer) override;
    Status open_pick_overlay(Rect rect) override;
    void show_pick_overlay() override;
    Status present_capture_window(Rect rect, bool existed_before_emit) override;
    std::expected<Regrabbed, std::string> regrab_screen(std::uint32_t id) override {
        log(fmt::format("regrab_screen {}", id));
        if (regrab) return regrab(id);
        return UnbuiltCapture().regrab_screen(id);
    }
    Status close_capture() override;
    // Runs after close_capture is logged (a test closes its window and drops its frame).
    std::function<void()> on_close_capture;
    // Runs after start_capture is logged (a test's grab and selector); unset: nothing more.
    std::function<void(bool quick)> on_start_capture;
    // What regrab_screen answers; unset: the unavailable answer.
    std::function<std::expected<Regrabbed, std::string>(std::uint32_t)> regrab;
    void start_recording(Rect region) override;
    void pause_recording() override;
    void resume_recording() override;
    Status drag_recpill(std::optional<double> grab_x, std::optional<double> grab_y) override;
    std::optional<std::filesystem::path> live_recording_path() override { return live_path; }
    std::optional<std::filesystem::path> live_path;

    // ---- test controls ----
    void set_tray_built(bool built);
    std::vector<std::string> calls() const;
    bool wait_for_call(std::string_view call, std::size_t count = 1,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    void clear();

    // The last records handed over.
    std::optional<UsagePayload> usage;
    std::optional<NoticePayload> notice;
    std::optional<Translation> translation;
    std::optional<Hover> hover;
    std::optional<Picked> picked;
    bool meeting_active = false;
    std::string meeting_text = "Record meeting";

private:
    void log(std::string call);
    FakeWindowHost* windows_;
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::vector<std::string> calls_;
    bool tray_built_ = true;
};

}  // namespace zorvik::shell
