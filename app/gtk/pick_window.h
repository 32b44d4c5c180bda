#pragma once
// The pick overlay on X11: a transparent, click-through window over the whole screen that
// outlines the element under the pointer while the engine's pick runs. The engine itself takes
// the click or Escape that ends the pick (it grabs the pointer and the keyboard meanwhile).
#include <memory>

#include "pick/pick.h"
#include "shell/app.h"
#include "webviews.h"

namespace zorvik::shell::gtk {

class GtkPick : public Pick {
public:
    explicit GtkPick(std::shared_ptr<WebShell> shell) : shell_(std::move(shell)) {}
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
    // Saves the element cut out of the screen as the session's next reference picture.
    Result<std::string> save_picked_element(const Picked& picked);

    std::shared_ptr<WebShell> shell_;
    std::weak_ptr<App> app_;
};

// The whole screen in physical pixels (the root window).
std::optional<Rect> virtual_screen_rect();

}  // namespace zorvik::shell::gtk
