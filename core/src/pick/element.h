#pragma once
// The element a pick captured: what the user clicked, as the accessibility layer named it.
#include <cstdint>
#include <string>

namespace zorvik::pick {

struct PickedElement {
    std::int32_t x = 0, y = 0, w = 0, h = 0;  // screen rectangle
    std::string name;
    std::string role;     // lower-case control type name, e.g. "button"
    std::string text;     // its text or value, else its name
    std::string process;  // the owning program's executable name; may be empty
    friend bool operator==(const PickedElement&, const PickedElement&) = default;
};

}  // namespace zorvik::pick
