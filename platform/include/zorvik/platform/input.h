#pragma once
// Synthetic key events into whatever window has the keyboard focus.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "zorvik/common/result.h"

namespace zorvik::platform {

// A key by the engine's virtual-key code, or one UTF-16 code unit to type. A character
// outside the Basic Multilingual Plane arrives as two units (possibly in two sends); the
// backend joins the pair.
struct KeyEvent {
    enum class Kind : std::uint8_t { Virtual, Unicode };
    Kind kind = Kind::Virtual;
    std::uint16_t code = 0;
    bool up = false;

    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

inline constexpr std::uint16_t vk_lcontrol = 0xA2;

struct Delivery {
    std::size_t delivered = 0;  // events accepted, in order, before the first refusal
    std::string failure;        // why the next one was refused; empty when all went through
};

class Input {
public:
    virtual ~Input() = default;
    // Sends the events in order and stops at the first one refused.
    virtual Delivery send(std::span<const KeyEvent> events) = 0;
};

// XTest on the current display, or "unavailable".
Result<std::shared_ptr<Input>> open_input();

}  // namespace zorvik::platform
