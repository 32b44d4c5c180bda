#pragma once
// The screens as a screenshot sees them: the monitors, each one's pixels, the top-level
// windows in stacking order, and PNG encoding of a grabbed image. On X11 the root window
// read through RandR's monitor list and the window manager's stacking list.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorvik/common/result.h"
#include "zorvik/platform/ocr.h"  // Image

namespace zorvik::platform {

struct GrabMonitor {
    std::uint32_t id = 0;  // stable while the monitor stays connected
    std::int32_t x = 0;    // top-left on the virtual desktop, physical pixels
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double scale = 1;  // its DPI / 96
    bool primary = false;
};

// A top-level window as the window manager lists it.
struct GrabWindow {
    std::string title;   // UTF-8, possibly empty
    std::int32_t x = 0;  // outer bounds on the virtual desktop
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
    std::uint32_t pid = 0;  // 0 when the window does not say
    bool visible = true;
    bool minimised = false;
    bool maximised = false;
    bool tool = false;  // a utility window, dock, menu or the desktop itself: not pickable
};

class ScreenGrab {
public:
    virtual ~ScreenGrab() = default;
    // The connected monitors in the system's order.
    virtual Result<std::vector<GrabMonitor>> monitors() = 0;
    // One monitor's whole area as 8-bit RGBA at physical resolution.
    virtual Result<Image> capture(const GrabMonitor& m) = 0;
    // The top-level windows, topmost first. A failure of the listing itself gives what was read.
    virtual std::vector<GrabWindow> windows() = 0;
};

// The desktop's screens (X11). Connection problems surface from the calls.
std::shared_ptr<ScreenGrab> system_screen_grab();

// PNG with fast compression and adaptive row filtering.
Result<std::string> encode_png(const Image& image);

}  // namespace zorvik::platform
