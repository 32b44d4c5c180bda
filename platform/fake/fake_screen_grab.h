#pragma once
#include <map>
#include <mutex>

#include "zorvik/platform/screen_grab.h"

namespace zorvik::platform::fake {

// Monitors, their images and windows as the test lays them out. A monitor without an image
// fails to capture with `capture_error`.
class FakeScreenGrab final : public ScreenGrab {
public:
    Result<std::vector<GrabMonitor>> monitors() override {
        std::lock_guard l(mu);
        if (list_error) return fail(*list_error);
        return monitor_list;
    }
    Result<Image> capture(const GrabMonitor& m) override {
        std::lock_guard l(mu);
        ++captures;
        auto it = images.find(m.id);
        if (it == images.end()) return fail(fmt::format("{} {}", capture_error, m.id));
        return it->second;
    }
    std::vector<GrabWindow> windows() override {
        std::lock_guard l(mu);
        return window_list;
    }

    std::mutex mu;
    std::vector<GrabMonitor> monitor_list;
    std::optional<std::string> list_error;
    std::map<std::uint32_t, Image> images;
    std::string capture_error = "cannot read monitor";
    std::vector<GrabWindow> window_list;
    int captures = 0;
};

// A w×h image of one colour.
inline Image solid_image(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Image i;
    i.width = w;
    i.height = h;
    i.rgba.resize(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t k = 0; k < i.rgba.size(); k += 4)
        i.rgba[k] = r, i.rgba[k + 1] = g, i.rgba[k + 2] = b, i.rgba[k + 3] = 255;
    return i;
}

}  // namespace zorvik::platform::fake
