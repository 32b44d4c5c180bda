#pragma once
// The pick overlay on X11: a transparent, click-through window over the whole screen that
// outlines the element under the pointer while the engine's pick runs. The engine itself takes
// the click or Escape that ends the pick (it grabs the pointer and the keyboard meanwhile).
#include <memory>

#include "shell/pick.h"
#include "shell/app.h"
#include "gtk/webview/webviews.h"
#include "zorvik/platform/screen_grab.h"

namespace zorvik::shell::gtk {

class GtkPick : public Pick {
public:
    GtkPick(std::shared_ptr<WebShell> shell, std::shared_ptr<platform::ScreenGrab> grab)
        : shell_(std::move(shell)), grab_(std::move(grab)) {}
    // The application the overlay reports to (it is made after this).
    void attach(const std::shared_ptr<App>& app) { app_ = app; }

    void spawn_pick_probe() override;
    Status open_pick_overlay(Rect rect) override;
    void show_pick_overlay() override;
    void end_pick() override;
    void set_pick_hover(Hover hover) override;
    void on_pick_done(Picked picked) override;

private:
    void show(const char* reason);

    std::shared_ptr<WebShell> shell_;
    std::shared_ptr<platform::ScreenGrab> grab_;
    std::weak_ptr<App> app_;
};

// The whole screen in physical pixels (the root window).
std::optional<Rect> virtual_screen_rect();

}  // namespace zorvik::shell::gtk
