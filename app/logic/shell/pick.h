#pragma once
// The pick overlay: a transparent window over every monitor through which the user points at
// an element of another program. The router and the pick_start command drive it; the GTK layer
// implements it. Any thread may call; none fails towards a caller that does not wait for an
// answer (those report their own failures).
#include "payload/records.h"
#include "shell/window_host.h"
#include "zorvik/common/result.h"

namespace zorvik::shell {

class Pick {
public:
    virtual ~Pick() = default;

    // The dry-run self-test thread, started first thing by spawn_core (only when
    // ZORVIK_PICK_PROBE is exactly "dry").
    virtual void spawn_pick_probe() = 0;
    // Creates the overlay window over `rect` (the virtual screen) when missing; not shown yet.
    virtual Status open_pick_overlay(Rect rect) = 0;
    // Shows the overlay without activating it.
    virtual void show_pick_overlay() = 0;
    // Ends the pick: no hover, inactive, overlay hidden, "pick://hover" null.
    virtual void end_pick() = 0;
    // Stores the hovered element (screen coordinates) and shows the overlay.
    virtual void set_pick_hover(Hover hover) = 0;
    // Ends the pick and registers the picked element with the engine on a thread of its own.
    virtual void on_pick_done(Picked picked) = 0;
};

// A build without the overlay: pick_start answers the overlay is not available.
class UnbuiltPick : public Pick {
public:
    void spawn_pick_probe() override;
    Status open_pick_overlay(Rect) override;
    void show_pick_overlay() override;
    void end_pick() override;
    void set_pick_hover(Hover) override;
    void on_pick_done(Picked) override;
};

}  // namespace zorvik::shell
