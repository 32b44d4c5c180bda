#pragma once
// Region capture: grabs the monitors into a frozen frame and presents the capture window over
// one of them, where the page draws the selection. The tray, the router and the capture
// commands drive it; the GTK layer implements it.
#include <cstdint>
#include <expected>
#include <string>

#include "shell/window_host.h"
#include "zorvik/common/result.h"

namespace zorvik::shell {

// One monitor read and encoded again: its PNG and pixel size.
struct Regrabbed {
    std::string png;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

class Capture {
public:
    virtual ~Capture() = default;

    // Grabs the monitors and presents the capture window (`quick`: the quick-capture flow).
    // Reports its own failures on "core://log".
    virtual void start_capture(bool quick) = 0;
    // The capture window over a monitor's rectangle (physical pixels); creates it when missing.
    // `existed_before_emit`: the window was there before the new frame was announced.
    virtual Status present_capture_window(Rect rect, bool existed_before_emit) = 0;
    // Reads the monitor `id` of the last grab again and encodes it; the error is the text the
    // page shows ("that screen is no longer connected", "could not capture that screen: ...").
    virtual std::expected<Regrabbed, std::string> regrab_screen(std::uint32_t id) = 0;
    // Closes the capture window as "capture_done" does: the frozen frame goes with it.
    virtual Status close_capture() = 0;
};

// A build without capture: every entry says capture is not available.
class UnbuiltCapture : public Capture {
public:
    void start_capture(bool) override;
    Status present_capture_window(Rect, bool) override;
    std::expected<Regrabbed, std::string> regrab_screen(std::uint32_t) override;
    Status close_capture() override;
};

}  // namespace zorvik::shell
