#pragma once
// The recording pill: where it goes (beside the recorded area when it fits there, else small
// in a corner, "shy"), and its clock (recorded time, pauses left out).
#include <chrono>
#include <optional>
#include <vector>

#include "payload/records.h"
#include "windows/placement.h"
#include "windows/recorder_status.h"

namespace zorvik::shell {

struct PillMonitor {
    Rect work;
    double scale = 1;
    bool primary = false;
};

struct PillPlacement {
    enum class Mode { None, Corner, Beside };
    Mode mode = Mode::None;
    Rect rect;
    bool shy() const { return mode != Mode::Beside; }
    friend bool operator==(const PillPlacement&, const PillPlacement&) = default;
};

// Beside `region` (304 × 76 logical, 16 away: below, above, right, left, on the monitor that
// overlaps it most first), never over it; else 148 × 48 in the bottom-right corner of a work
// area (the most-overlapped monitor's, or the primary one's without a region). No monitors:
// mode None.
PillPlacement recpill_placement(const std::vector<PillMonitor>& monitors, std::optional<Rect> region);

// The place the user dragged the pill to, `saved`, instead of the computed one: on the first
// monitor whose work area holds it, clamped into that area, when the pill fits there and does
// not then cover the region it was put beside. The mode (and so shyness) stays the computed one.
PillPlacement with_saved_position(PillPlacement at, const std::vector<PillMonitor>& monitors,
                                  std::optional<Point> saved, std::optional<Rect> region);

// Where the pill was last put and where the user last moved it; the latter outlives hides and
// shows for the rest of the process.
class PillSpot {
public:
    void placed(Rect r) { rect_ = r; }
    // The window moved to `p`: a move away from where it was put is the user's.
    void moved(Point p);
    std::optional<Rect> rect() const { return rect_; }
    std::optional<Point> saved() const { return saved_; }

private:
    std::optional<Rect> rect_;
    std::optional<Point> saved_;
};

// Where inside the pill (physical pixels) a drag holds it, from the page's pointer position in
// page units: none unless both are given, finite and not negative, and the scale is positive.
std::optional<Point> pill_grab_offset(std::optional<double> grab_x, std::optional<double> grab_y, double scale);

// The pill's clock as the page is told it: the recorder's own, so that the pill says what the
// recording holds (in whole seconds, the nearest).
class PillClock {
public:
    using Clock = std::chrono::steady_clock;
    void start(const RecordingTimes& times, bool shy);
    void stop();
    // Takes the recorder's clock after a pause or a resume; false when nothing changed (not
    // running, or the same clock).
    bool follow(const RecordingTimes& times);
    RecPillSnapshot snapshot(Clock::time_point now) const;

private:
    std::optional<RecordingTimes> times_;  // set while a recording is shown
    bool shy_ = false;
};

}  // namespace zorvik::shell
