#pragma once
// The desktop's own reactions that the engine event router and the quick-add card call: the
// heads-up display, tray, tip, popups, toolbar and quick-add card. Their inner working belongs
// to the window, tray and popup modules; each method here is one of their entry points. (The
// pick overlay, capture and recording have interfaces of their own: pick/, capture/,
// recording/.) Any thread may call them (the router calls them from the
// engine's output reader); none fails towards its caller: each reports its own failures.
// The defaults do nothing, so a module that is not built yet simply has no reaction.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "payload/records.h"
#include "shell/window_host.h"

namespace zorvik::shell {

class DesktopActions {
public:
    virtual ~DesktopActions() = default;

    // Tray: stores the engine's state text and refreshes the tooltip and menu texts.
    virtual void set_tray_state(std::string_view /*state*/) {}
    // Tray: the meeting item. Sets the meeting-active flag and the item's text ("Record
    // meeting" or "Stop meeting"); false when the tray has not been built.
    virtual bool set_meeting_item(bool /*active*/, std::string_view /*text*/) { return false; }

    // Heads-up display: moves the "hud" window to its place by the preferences, makes it
    // topmost and shows it without taking the focus (does nothing when hud_position is "hidden").
    virtual void place_hud() {}

    // Tip: shows the text next to the pointer; an empty text hides the tip.
    virtual void show_tip(std::string /*message*/) {}

    // Popups: store the record and open the popup next to the pointer.
    virtual void show_usage(UsagePayload /*payload*/) {}
    virtual void show_notice(NoticePayload /*notice*/) {}
    virtual void show_translation(Translation /*translation*/) {}

    // Free-mode toolbar: shows it at the pointer (raising toolbar_generation itself).
    virtual void open_toolbar_window() {}

    // Quick-add card: sizes the "dictadd" window for the monitor under `pointer` and moves it
    // next to the pointer.
    virtual void place_dictadd_window(Point /*pointer*/) {}
};

// The toolbar's generation counter: every showing and hiding raises it by one; the toolbar's
// topmost re-assert thread stops once it holds another value than the one it started with.
std::atomic<std::uint64_t>& toolbar_generation();

// Hides the window `label` when it exists (no window: nothing happens; failures ignored).
void hide_window(WindowHost& windows, std::string_view label);

}  // namespace zorvik::shell
