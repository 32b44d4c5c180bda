#pragma once
// Records every send; can refuse from a chosen event on, as an elevated window would.
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "zorvik/platform/input.h"

namespace zorvik::platform::fake {

class FakeInput final : public Input {
public:
    Delivery send(std::span<const KeyEvent> events) override;

    std::vector<std::vector<KeyEvent>> sends() const;
    std::vector<KeyEvent> delivered() const;  // every accepted event, in order

    // Events from this 0-based overall index on are refused; `refuse_only` refuses just that one.
    std::optional<std::size_t> refuse_from;
    bool refuse_only = false;
    // Called with each accepted event, outside the lock: the focused program reacting to it.
    std::function<void(const KeyEvent&)> on_key;

private:
    mutable std::mutex mu_;
    std::vector<std::vector<KeyEvent>> sends_;
    std::vector<KeyEvent> delivered_;
    std::size_t seen_ = 0;
};

}  // namespace zorvik::platform::fake
