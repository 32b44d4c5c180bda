#pragma once
// X keysyms and the Windows virtual-key codes the hooks report.
#include <cstdint>

namespace zorvik::platform::x11 {

// 0 when the keysym has no virtual key.
std::uint16_t vk_from_keysym(unsigned long keysym);
// The keysym that carries the virtual key on a plain layout (0 when none).
unsigned long keysym_from_vk(std::uint16_t vk);

}  // namespace zorvik::platform::x11
