#pragma once
// The desktop's windows as the test sets them; activations are recorded.
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "zorvik/platform/desktop_windows.h"

namespace zorvik::platform::fake {

class FakeDesktopWindows final : public DesktopWindows {
public:
    std::optional<ForegroundWindow> foreground_window() override {
        std::lock_guard l(mu);
        return foreground;
    }
    Result<WindowPlace> window_place(std::uint64_t window) override {
        std::lock_guard l(mu);
        auto it = places.find(window);
        if (it == places.end()) return fail("no such window");
        return it->second;
    }
    // Activating a window makes it the foreground one, as a window manager does.
    void activate_window(std::uint64_t window) override {
        std::lock_guard l(mu);
        activated.push_back(window);
        foreground = ForegroundWindow{window, {}, 0};
    }

    bool system_tray_running() override { return tray_running; }

    std::mutex mu;
    std::optional<ForegroundWindow> foreground;
    std::map<std::uint64_t, WindowPlace> places;
    std::vector<std::uint64_t> activated;
    bool tray_running = false;
};

}  // namespace zorvik::platform::fake
