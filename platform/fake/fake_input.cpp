#include "fake_input.h"

namespace zorvik::platform::fake {

Delivery FakeInput::send(std::span<const KeyEvent> events) {
    std::lock_guard lk(mu_);
    sends_.emplace_back(events.begin(), events.end());
    Delivery d;
    for (const KeyEvent& e : events) {
        const std::size_t index = seen_++;
        if (refuse_from && (refuse_only ? index == *refuse_from : index >= *refuse_from)) {
            d.failure = "input refused";
            break;
        }
        delivered_.push_back(e);
        ++d.delivered;
    }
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
