#include "fake_input_grab.h"

namespace zorvik::platform::fake {

class FakeHold final : public InputHold {
public:
    explicit FakeHold(std::shared_ptr<FakeInputGrabber> g) : g_(std::move(g)) { ++g_->held_; }
    ~FakeHold() override { --g_->held_; }
    bool holding() const override { return true; }

private:
    std::shared_ptr<FakeInputGrabber> g_;
};

Result<std::unique_ptr<InputHold>> FakeInputGrabber::hold() {
    if (refuse) return std::unexpected(*refuse);
    ++started_;
    return std::make_unique<FakeHold>(shared_from_this());
}

}  // namespace zorvik::platform::fake
