#pragma once
// Which of the forms a clipboard owner offers are content worth keeping, and the X11 item
// layout of their bytes. No X calls here, so the fuzz target can drive it.
#include <string>
#include <string_view>
#include <vector>

namespace zorvik::platform {

// The forms of `offered` to read for a snapshot, each once, the text forms first (so a
// snapshot cut short still has the text), the rest in the owner's order.
std::vector<std::string> clipboard_forms_to_read(const std::vector<std::string>& offered);
bool is_clipboard_text_form(std::string_view name);

// Xlib hands 32-bit items over as longs; a snapshot keeps them as 32-bit items.
std::string items_from_xlib(std::string_view bytes, int unit);
std::string items_to_xlib(std::string_view bytes, int unit);

}  // namespace zorvik::platform
