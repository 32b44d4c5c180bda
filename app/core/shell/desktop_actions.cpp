#include "shell/desktop_actions.h"

namespace zorvik::shell {

std::atomic<std::uint64_t>& toolbar_generation() {
    static std::atomic<std::uint64_t> generation{0};
    return generation;
}

void hide_window(WindowHost& windows, std::string_view label) {
    if (!windows.exists(label)) return;
    (void)windows.hide(label);
}

}  // namespace zorvik::shell
