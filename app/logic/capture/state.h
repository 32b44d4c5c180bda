#pragma once
// The frozen capture: every monitor as grabbed, the one the page shows and its annotations.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "payload/records.h"
#include "shell/guarded.h"
#include "zorvik/common/json_reader.h"

namespace zorvik::shell {

struct FrozenFrame {
    std::vector<FrameWindow> windows;
    std::optional<std::string> png;
    std::uint32_t image_width = 0;
    std::uint32_t image_height = 0;
    double scale = 1;
    std::uint32_t monitor_id = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool primary = false;
};
struct FrozenCapture {
    std::vector<FrozenFrame> frames;
    std::optional<json::Value> annotations;
    std::uint64_t seq = 0;
    std::uint64_t index = 0;
    bool quick = false;
};
struct CaptureState {
    Guarded<std::optional<FrozenCapture>> slot;
    std::atomic<std::uint64_t> seq{0};
};

}  // namespace zorvik::shell
