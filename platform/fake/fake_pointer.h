#pragma once
#include <functional>

#include "zorvik/platform/pointer.h"

namespace zorvik::platform::fake {

// Each read calls the test's script with the read's index, so a test lays out a timeline.
class FakeButtonState final : public ButtonState {
public:
    std::function<bool(int)> left = [](int) { return false; };
    std::function<bool(int)> escape = [](int) { return false; };
    bool left_button_down() override { return left(left_reads++); }
    bool escape_down() override { return escape(escape_reads++); }
    int left_reads = 0;
    int escape_reads = 0;
};

}  // namespace zorvik::platform::fake
