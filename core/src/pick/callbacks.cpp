#include "pick/callbacks.h"

namespace zorvik::pick {

bool PickKeyboardCallback::operator()(std::uint16_t vk, bool down) {
    if (vk != kVkEscape) return false;
    if (down) {
        if (esc_held_) return true;  // auto-repeat of the Esc that decided
        if (reported_) return false;
        esc_held_ = reported_ = true;
        (void)shared_->decide(PickKind::Escape);
        return true;
    }
    if (!esc_held_) return false;
    esc_held_ = false;
    return true;
}

bool PickMouseCallback::operator()(const hotkey::MouseEvent& e) {
    using K = hotkey::MouseEvent::Kind;
    if (e.kind == K::Up) {
        if (recorded_ && *recorded_ == e.button) {
            recorded_.reset();
            return true;
        }
        return false;
    }
    shared_->position.store(pack_position(e.x, e.y));
    if (e.kind == K::Move || pressed_) return false;
    pressed_ = true;
    recorded_ = e.button;
    (void)shared_->decide(e.button == hotkey::MouseButton::Left ? PickKind::Capture : PickKind::RightClick);
    return true;
}

}  // namespace zorvik::pick
