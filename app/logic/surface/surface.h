#pragma once
// The command surface: the one entry through which the webview layer hands every page call
// to the program. It recognises the command, takes its arguments, runs the body here or on a
// worker of the asynchronous runtime, and answers the call.
//
//     Surface surface(app, facilities);
//     if (!surface.invoke(std::move(call))) reply_not_found(...);
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"
#include "shell/json_text.h"
#include "surface/args.h"
#include "surface/call.h"
#include "surface/commands.h"
#include "windows/menubar.h"

namespace zorvik::shell {

// Desktop operations the bodies need beyond WindowHost and DesktopActions. The GTK layer
// implements every one; tests use FakeSurfaceFacilities.
class SurfaceFacilities {
public:
    virtual ~SurfaceFacilities() = default;

    struct Foreground {
        std::uint64_t handle = 0;
        std::string title;
    };
    struct Monitor {
        Rect rect;  // physical pixels
        double scale = 1;
        std::uint32_t id = 0;
        bool primary = false;
    };

    virtual Status unminimise(std::string_view label) = 0;
    virtual Foreground foreground() = 0;
    virtual Status copy_text(std::string_view text) = 0;
    virtual Status copy_png(std::string_view png) = 0;
    // The rectangle that covers every monitor; nothing when the desktop cannot tell.
    virtual std::optional<Rect> virtual_screen() = 0;
    virtual Result<std::vector<Monitor>> monitors() = 0;
    // Opens a file or folder with the desktop's default handler / shows it in the file manager.
    virtual Status open_path(const std::filesystem::path& path) = 0;
    virtual Status reveal_path(const std::filesystem::path& path) = 0;
    // Shows the scratchpad (made on first use); reports its own failures.
    virtual void open_scratchpad() = 0;
    // The edge bar takes the shape the page asked for (requests apply in `seq` order).
    virtual void set_menubar_shape(const MenubarShape& shape, std::uint64_t seq) = 0;
    // The edge bar docks again by the stored preferences.
    virtual void reapply_menubar_position() = 0;
    // This program's own path, for the start-with-the-desktop entry; nothing when unknown.
    virtual std::optional<std::filesystem::path> program_path() = 0;
};

// Where the shell keeps its files; tests point them at temporary folders.
struct SurfacePaths {
    std::filesystem::path ui_prefs;   // ui-prefs.json
    std::filesystem::path autostart;  // the desktop's autostart entry
    std::filesystem::path data_dir;   // ~/.zorvik: recordings, screenshots, captures
    std::filesystem::path first_run;  // written once the first run has set its defaults
};
// The real places: ui-prefs.json under the local application-data folder's "Zorvik",
// ~/.config/autostart/zorvik-ui.desktop and ~/.zorvik.
SurfacePaths default_surface_paths();

class Surface : public std::enable_shared_from_this<Surface> {
public:
    Surface(std::shared_ptr<App> app, std::shared_ptr<SurfaceFacilities> facilities, SurfacePaths paths);

    // Handles one page call. False for a name that is not one of the commands (the call is
    // left unanswered for the caller to refuse); true when it was answered or handed to a task.
    bool invoke(Call call);

    App& app() { return *app_; }
    const std::shared_ptr<App>& app_ptr() { return app_; }
    SurfaceFacilities& facilities() { return *facilities_; }
    const SurfacePaths& paths() const { return paths_; }

    // Runs one command's body with taken arguments (used by invoke and its tasks).
    Reply run_body(const CommandSpec& spec, const Args& args);

private:
    std::optional<std::string> missing_state(const CommandSpec& spec);
    std::shared_ptr<App> app_;
    std::shared_ptr<SurfaceFacilities> facilities_;
    SurfacePaths paths_;
};

// The asynchronous runtime: one process-wide pool, started on first use. Tasks never run on
// the caller's thread. Fails when the system would not start a single worker.
Status spawn_task(std::function<void()> task);

// Makes the shell's private folders ready at start: the data folder (preferences, the first-run
// flag, the engine's log) and `runtime` (the probe log, the tray's icons), each created 0700 or
// kept when it is this user's own (a link to one included). One of another user, or a link to
// one, is left untouched: the reasons, one line each, for the log.
std::vector<std::string> prepare_private_folders(const SurfacePaths& paths, const std::filesystem::path& runtime);

// On the first run (no flag file yet) switches start with the desktop on and writes the flag.
void apply_first_run_autostart(const SurfacePaths& paths, const std::optional<std::filesystem::path>& exe);

// Window preferences and the start-with-the-desktop entry.
UiPrefs load_ui_prefs(const std::filesystem::path& file);
Result<UiPrefs> store_ui_prefs(const std::filesystem::path& file, const UiPrefs& prefs);
AutostartStatus read_autostart_status(const std::filesystem::path& entry,
                                      const std::optional<std::filesystem::path>& exe);
Result<AutostartStatus> apply_autostart(const std::filesystem::path& entry,
                                        const std::optional<std::filesystem::path>& exe, bool enabled);

}  // namespace zorvik::shell
