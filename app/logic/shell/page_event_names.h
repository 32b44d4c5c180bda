#pragma once
// The names of the page events, one row each; `contract/desktop/page-events.txt` holds the same
// list. PageEvents takes only these, so a new event is a new row here, not a string at its caller.
#include <array>
#include <string_view>

namespace zorvik::shell {

struct PageEvent {
    std::string_view name;
};

namespace page_event {
inline constexpr PageEvent core_event{"core://event"};
inline constexpr PageEvent core_log{"core://log"};
inline constexpr PageEvent core_failed{"core://failed"};
inline constexpr PageEvent core_recording{"core://recording"};
inline constexpr PageEvent hud_hold{"hud://hold"};
inline constexpr PageEvent hud_rendered{"hud://rendered"};
inline constexpr PageEvent show_tab{"zorvik://show-tab"};
inline constexpr PageEvent translate_payload{"translate://payload"};
inline constexpr PageEvent notice_payload{"notice://payload"};
inline constexpr PageEvent usage_payload{"usage://payload"};
inline constexpr PageEvent tip_message{"tip://message"};
inline constexpr PageEvent toolbar_shown{"toolbar://shown"};
inline constexpr PageEvent menubar_reset{"menubar://reset"};
inline constexpr PageEvent menubar_hover{"menubar://hover"};
inline constexpr PageEvent pick_hover{"pick://hover"};
inline constexpr PageEvent pick_rendered{"pick://rendered"};
inline constexpr PageEvent recpill_state{"recpill://state"};
inline constexpr PageEvent recpill_near{"recpill://near"};
inline constexpr PageEvent scratchpad_shown{"scratchpad://shown"};
inline constexpr PageEvent dictadd_shown{"dictadd://shown"};
inline constexpr PageEvent capture_frame{"capture://frame"};
inline constexpr PageEvent updater_progress{"updater://progress"};

inline constexpr std::array all = {
    core_event,       core_log,          core_failed,    core_recording,   hud_hold,      hud_rendered,
    show_tab,         translate_payload, notice_payload, usage_payload,    tip_message,   toolbar_shown,
    menubar_reset,    menubar_hover,     pick_hover,     pick_rendered,    recpill_state, recpill_near,
    scratchpad_shown, dictadd_shown,     capture_frame,  updater_progress,
};
}  // namespace page_event

}  // namespace zorvik::shell
