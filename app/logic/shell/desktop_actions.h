#pragma once
// The desktop's own reactions that the engine event router and the quick-add card call: the
// heads-up display, tray, tip, popups, toolbar and quick-add card. Their inner working belongs
// to the window, tray and popup modules; each method here is one of their entry points. (The
// pick overlay, capture and recording have interfaces of their own: pick/, capture/,
// recording/.) Any thread may call them (the router calls them from the
// engine's output reader); none fails towards its caller: each reports its own failures.
// A desktop without these windows gets UnbuiltDesktop, which says so once on the probe log.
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
    virtual void set_tray_state(std::string_view state) = 0;
    // Tray: the meeting item. Sets the meeting-active flag and the item's text ("Record
    // meeting" or "Stop meeting"); false when the tray has not been built.
    virtual bool set_meeting_item(bool active, std::string_view text) = 0;

    // Heads-up display: moves the "hud" window to its place by the preferences, makes it
    // topmost and shows it without taking the focus (does nothing when hud_position is "hidden").
    virtual void place_hud() = 0;

    // Tip: shows the text next to the pointer; an empty text hides the tip.
    virtual void show_tip(std::string message) = 0;

    // Popups: store the record and open the popup next to the pointer.
    virtual void show_usage(UsagePayload payload) = 0;
    virtual void show_notice(NoticePayload notice) = 0;
    virtual void show_translation(Translation translation) = 0;

    // Free-mode toolbar: shows it at the pointer (raising toolbar_generation itself).
    virtual void open_toolbar_window() = 0;

    // Quick-add card: sizes the "dictadd" window for the monitor under `pointer` and moves it
    // next to the pointer.
    virtual void place_dictadd_window(Point pointer) = 0;
};

// No tray, display, tip, popups, toolbar or quick-add card on this desktop.
class UnbuiltDesktop : public DesktopActions {
public:
    void set_tray_state(std::string_view) override;
    bool set_meeting_item(bool, std::string_view) override;
    void place_hud() override;
    void show_tip(std::string) override;
    void show_usage(UsagePayload) override;
    void show_notice(NoticePayload) override;
    void show_translation(Translation) override;
    void open_toolbar_window() override;
    void place_dictadd_window(Point) override;
};

// The toolbar's generation counter: every showing and hiding raises it by one; the toolbar's
// topmost re-assert thread stops once it holds another value than the one it started with.
std::atomic<std::uint64_t>& toolbar_generation();

// Hides the window `label` when it exists (no window: nothing happens; failures ignored).
void hide_window(WindowHost& windows, std::string_view label);

}  // namespace zorvik::shell
