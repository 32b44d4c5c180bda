#include "fake_focus.h"

#include "zorvik/common/text.h"

namespace zorvik::platform::fake {

std::optional<std::vector<std::string>> FakeFocus::selection(std::size_t max_len) {
    last_max_len = max_len;
    if (!ranges) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& r : *ranges) out.push_back(take_chars(r, max_len));
    return out;
}

std::optional<PointedElement> FakeFocus::element_at(std::int32_t, std::int32_t, std::size_t max_len) {
    last_max_len = max_len;
    return pointed;
}

}  // namespace zorvik::platform::fake
