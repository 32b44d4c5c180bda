#include "shell/pick.h"

#include "shell/unbuilt.h"

namespace zorvik::shell {

namespace {
constexpr std::string_view what = "the pick overlay";
}

void UnbuiltPick::spawn_pick_probe() {}  // the probe tests the overlay; without one there is nothing to test
Status UnbuiltPick::open_pick_overlay(Rect) { return unavailable(what); }
void UnbuiltPick::show_pick_overlay() { report_unavailable(what); }
void UnbuiltPick::end_pick() {}  // no overlay, so no pick to end
void UnbuiltPick::set_pick_hover(Hover) { report_unavailable(what); }
void UnbuiltPick::on_pick_done(Picked) { report_unavailable(what); }

}  // namespace zorvik::shell
