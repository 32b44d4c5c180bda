#pragma once
// The screen recorder: one recording at a time of a region or the whole screen, run by ffmpeg.
// Each pause ends the running part; the parts are joined into one MP4 (and the microphone's
// 16 kHz mono WAV beside it) when the recording is finished, and the engine is then asked for
// its transcript. Progress goes to the pages as "core://log" lines and "core://recording".
//
//     auto rec = std::make_shared<ScreenRecorder>(RecorderSetup{...});
//     services.recording = rec;  auto app = App::create(services);  rec->attach(app);
#include "windows/recorder_status.h"
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "recording/ffmpeg.h"
#include "shell/recording.h"

namespace zorvik::shell {

class App;
class Surface;
class Tray;
struct TrayActions;

struct RecorderSetup {
    std::filesystem::path data_dir;  // recordings go to data_dir/recordings
    std::string display;             // the X display ffmpeg grabs (":0")
    // The monitor under the pointer (physical pixels), or why there is none.
    std::function<std::expected<Rect, std::string>()> screen_under_cursor;
    // Told after every start, pause, resume and finish (the tray's items and the pill), with the
    // area being recorded (physical pixels; none when idle) and the recording's clock (none when
    // idle), which the pill shows.
    std::function<void(RecorderStatus, std::optional<Rect>, std::optional<RecordingTimes>)> on_status;
    // Moves the recording pill with the pointer (the page's recpill_drag); empty: it cannot move.
    std::function<Status(std::optional<double>, std::optional<double>)> drag_pill;
    Spawner spawn;  // empty: platform::spawn_process
};

class ScreenRecorder : public Recording {
public:
    explicit ScreenRecorder(RecorderSetup setup);
    ~ScreenRecorder() override;
    void attach(const std::shared_ptr<App>& app);

    void toggle_recording() override;
    void start_recording(Rect region) override;
    void pause_recording() override;
    void resume_recording() override;
    Status drag_recpill(std::optional<double> grab_x, std::optional<double> grab_y) override;

    RecorderStatus status();
    // Recorded time in whole seconds (the nearest), pauses left out; nothing when idle. It counts
    // from each part's first frame, as the part files do.
    std::optional<std::uint64_t> elapsed_seconds();
    // The recording's clock; nothing when idle.
    std::optional<RecordingTimes> recording_times();
    // The area being recorded; nothing when idle.
    std::optional<Rect> live_region();
    // The file the running recording will become; nothing when idle.
    std::optional<std::filesystem::path> live_recording_path() override;
    // Finishes a running recording silently and waits for it (the shell's exit).
    void stop_on_exit();
    // Finishes a running recording and waits for it (what the toggle's thread runs).
    void finish_recording();

    struct Active;

private:
    using Clock = std::chrono::steady_clock;
    void log(const std::string& text);
    void publish(bool active);
    // The tray once it is built (it is absent before, and in tests without one).
    std::shared_ptr<Tray> tray();
    void start_locked(Rect region);

    RecorderSetup setup_;
    std::weak_ptr<App> app_;
    std::mutex transition_;  // pause, resume, finish and exit never overlap; taken before mu_
    std::mutex mu_;
    std::unique_ptr<Active> active_;
};

// The tray's recording items: start or stop, pause and resume go through the desktop commands'
// rows ("record_toggle", "record_pause", "record_resume") as a page's call does, answered on the
// runtime's workers; the status and recorded time its ticker shows are read from the recorder.
void add_recorder_actions(TrayActions& actions, const std::shared_ptr<Surface>& surface,
                          const std::shared_ptr<ScreenRecorder>& recorder);

// The monitor containing `pointer` (0,0 when unknown), its size rounded down to even.
std::expected<Rect, std::string> screen_under_pointer(const std::vector<Rect>& monitors, std::optional<Point> pointer);
// "%Y-%m-%dT%H-%M-%S.mp4" in `dir`, then "-2", "-3", ... while the video or its .wav exists.
std::filesystem::path free_recording_name(const std::filesystem::path& dir, std::chrono::system_clock::time_point t);

}  // namespace zorvik::shell
