#pragma once
// The current state of the pointer, the left mouse button and Escape, read by polling.
#include <cstdint>
#include <memory>
#include <optional>

#include "zorvik/common/result.h"

namespace zorvik::platform {

struct PointerState {
    std::int32_t x = 0, y = 0;  // on the root window, physical pixels
    bool primary_down = false;  // the primary button (after any swap of the buttons)
};

class ButtonState {
public:
    virtual ~ButtonState() = default;
    virtual bool left_button_down() = 0;
    virtual bool escape_down() = 0;
    // Where the pointer is and its primary button, in one read; nothing when it cannot be read.
    virtual std::optional<PointerState> pointer_state() { return std::nullopt; }
};

// The desktop's reader; "unavailable" without a display.
Result<std::shared_ptr<ButtonState>> open_button_state();

}  // namespace zorvik::platform
