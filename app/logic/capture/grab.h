#pragma once
// The grab behind a region capture: every monitor read into a frozen capture, the active one
// encoded before the capture window is shown and the others encoded in the background, and
// the re-grab of one monitor when the page switches to a screen still being encoded.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/app.h"
#include "capture/state.h"
#include "zorvik/platform/screen_grab.h"

namespace zorvik::shell {

// The pickable windows on one monitor: visible, not minimised, not this program's own, not a
// tool window, clipped to `monitor` and placed relative to its top-left; topmost first.
std::vector<FrameWindow> pickable_windows(const std::vector<platform::GrabWindow>& all, Rect monitor,
                                          std::uint32_t own_pid);

// What a grab produced: the capture (the active frame already encoded) and the images of the
// other monitors, in screen order, still to encode.
struct Grabbed {
    FrozenCapture capture;
    std::vector<std::pair<std::uint32_t, platform::Image>> rest;
};

// Reads every monitor, sorts them by x, y, id, lists each one's windows and encodes the
// monitor under `pointer` (else the last primary, else the first). Errors are the texts that
// follow "capture: ".
std::expected<Grabbed, std::string> grab_screens(platform::ScreenGrab& grab, std::optional<Point> pointer,
                                                 std::uint32_t own_pid);

// Stores a grab as the frozen capture (with the next generation), starts the background
// encoder for the other screens and presents the capture window over the active one.
// Failures go to standard error and "core://log" as "capture: ...".
void store_and_present(const std::shared_ptr<App>& app, Grabbed grabbed, bool quick);

// Reads and encodes the monitor `id` again.
std::expected<Regrabbed, std::string> grab_one_screen(platform::ScreenGrab& grab, std::uint32_t id);

// The one "capture: ..." report of a failed start: standard error and "core://log".
void report_capture_failure(App& app, std::string_view text);

}  // namespace zorvik::shell
