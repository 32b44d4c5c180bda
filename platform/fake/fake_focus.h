#pragma once
// Focus facts set by the test.
#include "zorvik/platform/focus.h"

namespace zorvik::platform::fake {

class FakeFocus final : public Focus {
public:
    std::optional<ForegroundWindow> foreground_window() override { return foreground; }
    std::optional<FocusedElement> focused_element() override { return element; }
    std::optional<std::string> focused_value() override { return value; }
    std::optional<std::vector<std::string>> selection(std::size_t max_len) override;
    std::optional<PointedElement> element_at(std::int32_t x, std::int32_t y, std::size_t max_len) override;

    std::optional<ForegroundWindow> foreground;
    std::optional<FocusedElement> element;
    std::optional<std::string> value;
    std::optional<std::vector<std::string>> ranges;
    std::optional<PointedElement> pointed;  // found at any point
    std::size_t last_max_len = 0;
};

}  // namespace zorvik::platform::fake
