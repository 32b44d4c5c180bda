#pragma once
// Screen recording: the region selector, the recorder itself and its recording bar ("recpill").
// The tray, the router and the record_* commands drive it; the GTK layer implements it.
#include <filesystem>
#include <optional>

#include "shell/window_host.h"
#include "zorvik/common/result.h"

namespace zorvik::shell {

class Recording {
public:
    virtual ~Recording() = default;

    // Stops and saves a running recording, cancels an open selection, or opens the selector.
    virtual void toggle_recording() = 0;
    // Starts recording `region` (physical virtual-screen pixels); reports its own failures.
    virtual void start_recording(Rect region) = 0;
    virtual void pause_recording() = 0;
    virtual void resume_recording() = 0;
    // Moves the recording bar with the pointer, grabbed at (grab_x, grab_y) of the bar.
    virtual Status drag_recpill(std::optional<double> grab_x, std::optional<double> grab_y) = 0;
    // The file the running or paused recording becomes; nothing when idle (the listing hides
    // its part files).
    virtual std::optional<std::filesystem::path> live_recording_path() = 0;
};

// A build without the recorder: every entry says recording is not available.
class UnbuiltRecording : public Recording {
public:
    void toggle_recording() override;
    void start_recording(Rect) override;
    void pause_recording() override;
    void resume_recording() override;
    Status drag_recpill(std::optional<double>, std::optional<double>) override;
    std::optional<std::filesystem::path> live_recording_path() override { return std::nullopt; }
};

}  // namespace zorvik::shell
