#pragma once
// The desktop operations of the command bodies and the desktop's reactions, on GTK and X11.
#include <memory>
#include <mutex>

#include "shell/capture.h"
#include "shell/desktop_actions.h"
#include "surface/surface.h"
#include "gtk/webview/webviews.h"
#include "zorvik/platform/clipboard.h"
#include "zorvik/platform/screen_grab.h"

namespace zorvik::shell::gtk {

class GtkFacilities : public SurfaceFacilities {
public:
    explicit GtkFacilities(std::shared_ptr<WebShell> shell) : shell_(std::move(shell)) {}
    Status unminimise(std::string_view label) override { return shell_->unminimise(label); }
    Foreground foreground() override;
    Status copy_text(std::string_view text) override;
    Status copy_png(std::string_view png) override;
    std::optional<Rect> virtual_screen() override;
    Result<std::vector<Monitor>> monitors() override;
    Status open_path(const std::filesystem::path& path) override;
    Status reveal_path(const std::filesystem::path& path) override;
    std::optional<std::filesystem::path> program_path() override;
    void open_scratchpad() override;
    void set_menubar_shape(const MenubarShape& shape, std::uint64_t seq) override;
    void reapply_menubar_position() override;
    // The application the scratchpad reports to (it is made after this).
    void attach(const std::shared_ptr<App>& app, std::filesystem::path ui_prefs) {
        app_ = app;
        ui_prefs_ = std::move(ui_prefs);
    }

private:
    std::shared_ptr<WebShell> shell_;
    std::weak_ptr<App> app_;
    std::filesystem::path ui_prefs_;
    std::mutex clipboard_mu_;
    std::shared_ptr<platform::Clipboard> clipboard_;  // kept: it serves the copied image
};

// Region capture on the X11 screens: the main window steps aside for the grab, the frozen
// capture window covers the active monitor.
class GtkCapture : public Capture {
public:
    GtkCapture(std::shared_ptr<WebShell> shell, std::shared_ptr<platform::ScreenGrab> grab)
        : shell_(std::move(shell)), grab_(std::move(grab)) {}
    // The application the captures are stored in (it is made after this).
    void attach(const std::shared_ptr<App>& app) { app_ = app; }
    void start_capture(bool quick) override;
    Status present_capture_window(Rect rect, bool existed) override;
    std::expected<Regrabbed, std::string> regrab_screen(std::uint32_t id) override;
    Status close_capture() override;
    // Makes the hidden capture window at start-up, so that the first capture only shows it.
    void prepare_capture_window();

private:
    Status create_capture_window(Rect rect);
    std::shared_ptr<WebShell> shell_;
    std::shared_ptr<platform::ScreenGrab> grab_;
    std::weak_ptr<App> app_;
};

// Reactions the engine router asks for: the heads-up display, tray, tip and toolbar.
class GtkDesktop : public DesktopActions {
public:
    GtkDesktop(std::shared_ptr<WebShell> shell, std::filesystem::path prefs)
        : shell_(std::move(shell)), prefs_(std::move(prefs)) {}
    // The application the reactions act for (it is made after this).
    void attach(const std::shared_ptr<App>& app) { app_ = app; }
    void place_hud() override;
    void set_tray_state(std::string_view state) override;
    bool set_meeting_item(bool active, std::string_view text) override;
    void show_tip(std::string message) override;
    void open_toolbar_window() override;
    void show_usage(UsagePayload payload) override;
    void show_notice(NoticePayload notice) override;
    void show_translation(Translation translation) override;
    void place_dictadd_window(Point pointer) override;

private:
    std::shared_ptr<WebShell> shell_;
    std::filesystem::path prefs_;
    std::weak_ptr<App> app_;
};

}  // namespace zorvik::shell::gtk
