#pragma once
// A grabber that counts its holds, for tests that check every hold ends, with a pointer the
// test puts where it likes.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "zorvik/platform/input_grab.h"

namespace zorvik::platform::fake {

class FakeInputGrabber final : public InputGrabber, public std::enable_shared_from_this<FakeInputGrabber> {
public:
    std::optional<ScreenPoint> pointer_position() override {
        std::lock_guard lk(mu_);
        return pointer_;
    }
    Result<std::unique_ptr<InputHold>> hold() override;

    int held() const { return held_.load(); }        // holds not yet released
    int started() const { return started_.load(); }  // holds ever started

    // Puts the pointer there as a warp does: no hook sees it move. Any thread.
    void set_pointer(std::optional<ScreenPoint> p) {
        std::lock_guard lk(mu_);
        pointer_ = p;
    }

    std::optional<Error> refuse;  // hold() fails with this

private:
    std::mutex mu_;
    std::optional<ScreenPoint> pointer_;
    std::atomic<int> held_{0};
    std::atomic<int> started_{0};
    friend class FakeHold;
};

}  // namespace zorvik::platform::fake
