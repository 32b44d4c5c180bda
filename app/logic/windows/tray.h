#pragma once
// The tray icon's state and menu, without the desktop: the GTK layer draws it through
// `TrayView` (the indicator library), tests through a fake. Items and texts:
//   "tray:settings" Settings · "tray:hands_free" Start free mode · "tray:meeting" Record meeting
//   "tray:grab" Capture region · "tray:video" Record screen · "tray:video_pause" Pause recording
//   (greyed until a recording runs) · separator · "tray:quit" Quit Zorvik
// The icon carries a red dot while the engine is not idle or the screen is recorded; the
// tooltip says what the engine is doing.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "windows/recorder_status.h"

namespace zorvik::shell {

struct TrayItem {
    std::string_view id;  // empty: a separator
    std::string_view text;
    bool enabled = true;
};
inline constexpr std::array<TrayItem, 8> kTrayItems{{
    {"tray:settings", "Settings", true},
    {"tray:hands_free", "Start free mode", true},
    {"tray:meeting", "Record meeting", true},
    {"tray:grab", "Capture region", true},
    {"tray:video", "Record screen", true},
    {"tray:video_pause", "Pause recording", false},
    {"", "", true},
    {"tray:quit", "Quit Zorvik", true},
}};

// What the tray changes on the desktop; calls come from any thread, the view hands them to the
// main thread. Failures are the view's own business: the tray ignores them.
class TrayView {
public:
    virtual ~TrayView() = default;
    virtual void set_icon(bool dot) = 0;
    virtual void set_tooltip(const std::string& text) = 0;
    virtual void set_item_text(std::string_view id, const std::string& text) = 0;
    virtual void set_item_enabled(std::string_view id, bool enabled) = 0;
};

// What the menu starts. Each may be left empty (that item then does nothing).
struct TrayActions {
    std::function<void()> show_settings;
    // Asks the main window's page for one of its tabs ("settings", ...); it keeps the last one shown.
    std::function<void(std::string_view tab)> show_tab;
    std::function<void(std::string_view line)> send_to_core;  // failures dropped by the caller
    std::function<void()> start_capture;                      // annotated capture, on a thread
    std::function<void()> toggle_recording;                   // on a thread
    std::function<void()> pause_recording;                    // on a thread
    std::function<void()> resume_recording;                   // on a thread
    std::function<RecorderStatus()> recorder_status;          // Idle when empty
    std::function<void()> quit;
    // Whole seconds recorded so far, when a recording is held (the label ticker).
    std::function<std::optional<std::uint64_t>()> recording_elapsed_now;
    // Starts a thread; false when the system refuses one.
    std::function<bool(std::function<void()>)> spawn;
};

// "Zorvik — <word>" for the engine's state, with the screen recording in front when it runs.
std::string tray_state_text(std::string_view state, bool recording);
// "Stop recording (m:ss)" or "(h:mm:ss)", with ", paused" inside the brackets while paused.
std::string recording_tray_label(std::uint64_t seconds, bool paused);
// Paints the dark-edged red dot into the lower right corner of an RGBA image.
void paint_red_dot(std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height);

class Tray : public std::enable_shared_from_this<Tray> {
public:
    // Made through std::make_shared: the label ticker holds the tray weakly.
    Tray(std::shared_ptr<TrayView> view, TrayActions actions);

    // The engine's state value: icon, tooltip and the free-mode item.
    void set_state(std::string_view state);
    // The engine's meeting phase: the meeting item.
    void set_meeting_phase(std::string_view phase) { set_meeting(phase != "stopped"); }
    void set_meeting(bool active);
    // The screen recorder started (true) or stopped (false): icon, tooltip, record and pause
    // items, and the label ticker while it runs.
    void publish_recording(bool running);
    // The recorder paused or resumed: the pause item's text.
    void set_paused(bool paused);
    void on_menu(std::string_view id);
    void on_left_click();

    // Icon and tooltip from the state word and the recording flag.
    void refresh();
    // One tick of the record item's label; false when the ticker of `generation` should stop.
    bool tick(std::uint64_t generation, std::uint64_t fallback_seconds);

    bool free_mode_active() const { return free_active_.load(); }
    bool meeting_active() const { return meeting_active_.load(); }

    // Whether a panel's StatusNotifier host shows the icon (the GTK layer follows the session
    // bus). Without one the menu is out of reach, so closing the main window quits instead of
    // hiding it.
    void set_shown(bool shown) { shown_ = shown; }
    bool shown() const { return shown_.load(); }

private:
    void run_ticker(std::uint64_t generation);
    // The Settings item and the icon's click: the main window, on its Settings tab.
    void open_settings();
    std::shared_ptr<TrayView> view_;
    TrayActions actions_;
    std::mutex mu_;
    std::string state_ = "idle";
    std::atomic<std::uint64_t> ticker_generation_{0};
    std::atomic<bool> free_active_{false};
    std::atomic<bool> meeting_active_{false};
    std::atomic<bool> recording_{false};
    std::atomic<bool> shown_{false};
};

}  // namespace zorvik::shell
