#include "shell/desktop_actions.h"

#include "shell/unbuilt.h"

namespace zorvik::shell {

std::atomic<std::uint64_t>& toolbar_generation() {
    static std::atomic<std::uint64_t> generation{0};
    return generation;
}

void hide_window(WindowHost& windows, std::string_view label) {
    if (!windows.exists(label)) return;
    (void)windows.hide(label);
}

void UnbuiltDesktop::set_tray_state(std::string_view) { report_unavailable("the tray"); }
bool UnbuiltDesktop::set_meeting_item(bool, std::string_view) {
    report_unavailable("the tray");
    return false;
}
void UnbuiltDesktop::place_hud() { report_unavailable("the heads-up display"); }
void UnbuiltDesktop::show_tip(std::string) { report_unavailable("the tip"); }
void UnbuiltDesktop::show_usage(UsagePayload) { report_unavailable("the usage popup"); }
void UnbuiltDesktop::show_notice(NoticePayload) { report_unavailable("the notice popup"); }
void UnbuiltDesktop::show_translation(Translation) { report_unavailable("the translation popup"); }
void UnbuiltDesktop::open_toolbar_window() { report_unavailable("the toolbar"); }
void UnbuiltDesktop::place_dictadd_window(Point) { report_unavailable("the quick-add card"); }

}  // namespace zorvik::shell
