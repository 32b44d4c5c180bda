#pragma once
// Where each overlay goes. Pure geometry in physical pixels: the GTK layer reads the monitors
// and the pointer, asks these functions, and moves the windows.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "shell/window_host.h"

namespace zorvik::shell {

// One monitor as the desktop reports it (physical pixels).
struct MonitorArea {
    Rect bounds;
    Rect work;
    double scale = 1;
};

// Logical → physical, truncated toward zero and saturated to 32 bits (not-a-number gives 0).
std::int32_t scaled_trunc(double logical, double scale);
// Logical → physical, rounded half away from zero and saturated.
std::int32_t scaled_round(double logical, double scale);

// Heads-up display: the margin from the work area's edge for a window `h` physical pixels high
// (94 at the reference height of 132, never below 47).
std::int32_t hud_margin(std::int32_t h);
// Top-left corner of the display of size w × h on `work` for a position word; nothing for
// "hidden". Words the preferences do not know were already read as "bottom-center".
std::optional<Point> hud_place(std::string_view hud_position, Rect work, std::int32_t w, std::int32_t h);

// Toolbar of 340 × 170 logical pixels lifted 144 above the pointer, clamped to the monitor's
// full bounds (left and top win when the monitor is smaller than the window).
Rect toolbar_rect(Point pointer, const MonitorArea& m);
// Tip of 280 × 40 logical pixels centred 22 above the pointer, below it at the top edge.
Rect tip_rect(Point pointer, const MonitorArea& m);

// Scratchpad: next to the edge bar's edge ("left"; anything else is the right edge), 56 logical
// pixels in, vertically centred on the work area.
Point scratchpad_position(std::string_view menubar_position, const MonitorArea& primary, std::int32_t outer_w,
                          std::int32_t outer_h);
// The remembered scratchpad size when it is usable (finite, at least 360 × 260), else 520 × 420.
struct LogicalSize {
    double width = 520;
    double height = 420;
    friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};
LogicalSize usable_scratchpad_size(std::optional<LogicalSize> remembered);
bool scratchpad_size_acceptable(double width, double height);

// Where the pointer lies in a window, as fractions of its width and height in [0, 1); none when
// it lies outside (the right and bottom edges are outside) or the window has no area.
std::optional<std::pair<double, double>> pointer_fraction_in_window(Point pointer, Rect window);

}  // namespace zorvik::shell
