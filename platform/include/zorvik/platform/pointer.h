#pragma once
// The current state of the left mouse button and of Escape, read by polling.
#include <memory>

#include "zorvik/common/result.h"

namespace zorvik::platform {

class ButtonState {
public:
    virtual ~ButtonState() = default;
    virtual bool left_button_down() = 0;
    virtual bool escape_down() = 0;
};

// The desktop's reader; "unavailable" without a display.
Result<std::shared_ptr<ButtonState>> open_button_state();

}  // namespace zorvik::platform
