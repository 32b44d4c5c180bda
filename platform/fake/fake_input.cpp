#include "fake_input.h"

namespace zorvik::platform::fake {

Delivery FakeInput::send(std::span<const KeyEvent> events) {
    Delivery d;
    {
        std::lock_guard lk(mu_);
        sends_.emplace_back(events.begin(), events.end());
        for (const KeyEvent& e : events) {
            const std::size_t index = seen_++;
            if (refuse_from && (refuse_only ? index == *refuse_from : index >= *refuse_from)) {
                d.failure = "input refused";
                break;
            }
            delivered_.push_back(e);
            ++d.delivered;
        }
    }
    if (on_key)
        for (std::size_t i = 0; i < d.delivered; ++i) on_key(events[i]);
    return d;
}

std::vector<std::vector<KeyEvent>> FakeInput::sends() const {
    std::lock_guard lk(mu_);
    return sends_;
}

std::vector<KeyEvent> FakeInput::delivered() const {
    std::lock_guard lk(mu_);
    return delivered_;
}

}  // namespace zorvik::platform::fake
