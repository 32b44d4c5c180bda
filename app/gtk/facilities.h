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

private:
    std::shared_ptr<WebShell> shell_;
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

// Reactions the engine router asks for.
class GtkDesktop : public DesktopActions {
public:
    GtkDesktop(std::shared_ptr<WebShell> shell, std::filesystem::path prefs)
        : shell_(std::move(shell)), prefs_(std::move(prefs)) {}
    void place_hud() override;

private:
    void place_hud_on_main(const UiPrefs& prefs);
    std::shared_ptr<WebShell> shell_;
    std::filesystem::path prefs_;
};

// The primary monitor: size in physical pixels and scale factor.
struct PrimaryMonitor {
    int x = 0, y = 0, width = 0, height = 0;
    int work_x = 0, work_y = 0, work_width = 0, work_height = 0;
    double scale = 1;
};
std::optional<PrimaryMonitor> primary_monitor();

}  // namespace zorvik::shell::gtk
