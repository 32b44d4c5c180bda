#pragma once
// A grabber that counts its holds, for tests that check every hold ends.
#include <atomic>
#include <memory>
#include <optional>

#include "zorvik/platform/input_grab.h"

namespace zorvik::platform::fake {

class FakeInputGrabber final : public InputGrabber, public std::enable_shared_from_this<FakeInputGrabber> {
public:
    std::optional<ScreenPoint> pointer_position() override { return pointer; }
    Result<std::unique_ptr<InputHold>> hold() override;

    int held() const { return held_.load(); }        // holds not yet released
    int started() const { return started_.load(); }  // holds ever started

    std::optional<ScreenPoint> pointer;
    std::optional<Error> refuse;  // hold() fails with this

private:
    std::atomic<int> held_{0};
    std::atomic<int> started_{0};
    friend class FakeHold;
};

}  // namespace zorvik::platform::fake
