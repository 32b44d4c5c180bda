#pragma once
// Holding the whole desktop's pointer and keyboard while the user points at something: no
// other program gets a click or a key until the hold ends, while the hooks of this process
// (hooks.h) still see every event. Destroying the hold always gives both back.
#include <cstdint>
#include <memory>
#include <optional>

#include "zorvik/common/result.h"

namespace zorvik::platform {

struct ScreenPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// One hold of the pointer and the keyboard; its destructor releases both and returns only
// once the release has reached the desktop.
class InputHold {
public:
    virtual ~InputHold() = default;
    // Both are held now. A hold starts at once and keeps trying while another program (or
    // a key this process swallowed and is still down) holds them, so this may be false early.
    virtual bool holding() const = 0;
};

class InputGrabber {
public:
    virtual ~InputGrabber() = default;
    // Where the pointer is, however it got there (a warp included); nothing when it cannot be
    // read. Any thread.
    virtual std::optional<ScreenPoint> pointer_position() = 0;
    // Starts a hold; an error only when the desktop cannot be reached at all.
    virtual Result<std::unique_ptr<InputHold>> hold() = 0;
};

// The desktop's pointer and keyboard (X11 on Linux); "unavailable" without a display.
Result<std::shared_ptr<InputGrabber>> open_input_grabber();

}  // namespace zorvik::platform
