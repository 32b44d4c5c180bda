#pragma once
// The hook callbacks of a pick: the first left click captures, the first right click or Esc
// cancels; the event that decides is swallowed, everything else reaches the desktop.
#include <cstdint>
#include <memory>
#include <optional>

#include "hotkey/mousehook.h"
#include "pick/state.h"

namespace zorvik::pick {

inline constexpr std::uint16_t kVkEscape = 27;

class PickKeyboardCallback {
public:
    explicit PickKeyboardCallback(std::shared_ptr<PickShared> shared) : shared_(std::move(shared)) {}
    bool operator()(std::uint16_t vk, bool down);

private:
    std::shared_ptr<PickShared> shared_;
    bool esc_held_ = false;
    bool reported_ = false;
};

class PickMouseCallback {
public:
    explicit PickMouseCallback(std::shared_ptr<PickShared> shared) : shared_(std::move(shared)) {}
    bool operator()(const hotkey::MouseEvent& e);

private:
    std::shared_ptr<PickShared> shared_;
    bool pressed_ = false;
    std::optional<hotkey::MouseButton> recorded_;  // the swallowed press, whose release goes too
};

}  // namespace zorvik::pick
