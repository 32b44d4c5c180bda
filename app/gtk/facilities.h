#pragma once
// The desktop operations of the command bodies and the desktop's reactions, on GTK and X11.
#include <memory>

#include "capture/capture.h"
#include "shell/desktop_actions.h"
#include "surface/surface.h"
#include "webviews.h"

namespace zorvik::shell::gtk {

class GtkFacilities : public SurfaceFacilities {
public:
    explicit GtkFacilities(std::shared_ptr<WebShell> shell) : shell_(std::move(shell)) {}
    Status unminimise(std::string_view label) override { return shell_->unminimise(label); }
    Foreground foreground() override;
    Status copy_text(std::string_view text) override;
    std::optional<Rect> virtual_screen() override;
    Result<std::vector<Monitor>> monitors() override;
    Status open_path(const std::filesystem::path& path) override;
    Status reveal_path(const std::filesystem::path& path) override;
    std::optional<std::filesystem::path> program_path() override;
    void open_scratchpad() override;
    // The application the scratchpad reports to (it is made after this).
    void attach(const std::shared_ptr<App>& app, std::filesystem::path ui_prefs) {
        app_ = app;
        ui_prefs_ = std::move(ui_prefs);
    }

private:
    std::shared_ptr<WebShell> shell_;
    std::weak_ptr<App> app_;
    std::filesystem::path ui_prefs_;
};

// Region capture. The grab is not built yet: starting says so on standard error and
// "core://log", as a failed grab would; the capture window itself is.
class GtkCapture : public Capture {
public:
    explicit GtkCapture(std::shared_ptr<WebShell> shell) : shell_(std::move(shell)) {}
    void start_capture(bool quick) override;
    Status present_capture_window(Rect rect, bool existed) override;

private:
    std::shared_ptr<WebShell> shell_;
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
